#include "core/validation/path_display.hpp"

#include <gtest/gtest.h>

namespace pelvane::validation {
namespace {

TEST(PathDisplay, ReplacesEachMaximalIllFormedSubpart) {
    const struct {
        std::string_view bytes;
        std::string_view text;
        bool valid;
    } cases[] = {
        {"plain/ascii.mxf", "plain/ascii.mxf", true},
        {"caf\xC3\xA9.xml", "caf\xC3\xA9.xml", true},
        {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC", true},
        {"a\xFFz", "a\xEF\xBF\xBDz", false},
        // A truncated three-byte sequence is one subpart, then the next byte stands alone.
        {"\xE2\x82z", "\xEF\xBF\xBDz", false},
        // Surrogates and overlong forms: the lead byte alone is replaced, then each trail.
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"end\xF0\x9F\x8E", "end\xEF\xBF\xBD", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.text);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
    EXPECT_EQ(path_display(std::filesystem::path("dir/\xFF.mxf")), "dir/\xEF\xBF\xBD.mxf");
}

}  // namespace
}  // namespace pelvane::validation
