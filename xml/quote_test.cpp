// The two escape sets of the quoted form, where they agree and where they part.
#include "xml/quote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pelvane::xml {
namespace {

TEST(DebugQuote, EscapeSets) {
    struct Case {
        std::string_view in;
        std::string_view unprintable;
        std::string_view controls;
    };
    const Case cases[] = {
        {"a\"b\\", R"("a\"b\\")", R"("a\"b\\")"},
        {std::string_view("\t\r\n\0", 4), R"("\t\r\n\0")", R"("\t\r\n\0")"},
        {"\x01\x7F", R"("\u{1}\u{7f}")", R"("\u{1}\u{7f}")"},
        {"\xC2\x85", R"("\u{85}")", R"("\u{85}")"},                // C1 control
        {"a\xC2\xA0", R"("a\u{a0}")", "\"a\xC2\xA0\""},            // no-break space
        {"e\xCC\x81", R"("e\u{301}")", "\"e\xCC\x81\""},           // combining acute
        {"\xEF\xBB\xBF", R"("\u{feff}")", "\"\xEF\xBB\xBF\""},     // format character
        {"caf\xC3\xA9'", "\"caf\xC3\xA9'\"", "\"caf\xC3\xA9'\""},  // printable as is
        {"a\xFF", "\"a\xEF\xBF\xBD\"", "\"a\xEF\xBF\xBD\""},       // undecodable byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(debug_quote(c.in), c.unprintable) << c.in;
        EXPECT_EQ(debug_quote(c.in, QuoteEscapes::Controls), c.controls) << c.in;
    }
}

TEST(DebugQuote, AppendsAfterWhatIsThere) {
    std::string out = "x=";
    append_debug_quoted(out, "y\n", QuoteEscapes::Controls);
    EXPECT_EQ(out, R"(x="y\n")");
}

}  // namespace
}  // namespace pelvane::xml
