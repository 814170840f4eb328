// Unicode white-space trimming and splitting over UTF-8.
#include "core/types/text.hpp"

#include <gtest/gtest.h>

namespace pelvane::types {
namespace {

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\u00A0\u3000x\u2029", "x"},
        {"\u0085\u1680\u202Fy\u205F\u200A", "y"},
        {"\u200Bz\u200B", "\u200Bz\u200B"},  // zero width space is not White_Space
        {"\xFF a \xFE", "\xFF a \xFE"},      // malformed bytes are kept
        {" \xE3\x80 ", "\xE3\x80"},          // truncated U+3000 is no white space
        {"\t\n\v\f\r", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.trimmed);
}

TEST(TextTest, SplitAtWhiteSpaceRuns) {
    EXPECT_EQ(split_white_space("  24 \u3000 1 "), (std::vector<std::string_view>{"24", "1"}));
    EXPECT_EQ(split_white_space("a"), (std::vector<std::string_view>{"a"}));
    EXPECT_TRUE(split_white_space(" \u00A0 ").empty());
}

TEST(TextTest, WhiteSpaceTableHasTheTwentyFiveCodePoints) {
    int count = 0;
    for (char32_t c = 0; c < 0x110000; ++c) count += is_unicode_white_space(c) ? 1 : 0;
    EXPECT_EQ(count, 25);
    EXPECT_TRUE(is_unicode_white_space(0x0085));
    EXPECT_FALSE(is_unicode_white_space(0x200B));
    EXPECT_FALSE(is_unicode_white_space(0x180E));
}

}  // namespace
}  // namespace pelvane::types
