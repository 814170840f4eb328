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

TEST(EscapeOutsideText, ControlsAndBidiCharactersOnly) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"plain title", "plain title"},
        {"caf\xC3\xA9 \"q\" a\\b \xC2\xA0", "caf\xC3\xA9 \"q\" a\\b \xC2\xA0"},  // kept
        {"\x1B]52;c;eA==\x07", R"(\u{1b}]52;c;eA==\u{7})"},                      // OSC 52, BEL
        {"a\r\nb\tc", R"(a\u{d}\u{a}b\u{9}c)"},
        {std::string_view("\0\x7F", 2), R"(\u{0}\u{7f})"},
        {"\xC2\x9B"
         "2J\xC2\x9D",
         R"(\u{9b}2J\u{9d})"},  // C1 CSI and OSC
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u{80}\\u{9f}\xC2\xA0"},
        {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F", R"(\u{61c}\u{200e}\u{200f})"},
        {"\xE2\x80\xAA\xE2\x80\xAE\xE2\x80\xAF", "\\u{202a}\\u{202e}\xE2\x80\xAF"},
        {"\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA",
         "\xE2\x81\xA5\\u{2066}\\u{2069}\xE2\x81\xAA"},
        {"\xE2\x80\x8D\xE2\x80", "\xE2\x80\x8D\xE2\x80"},  // ZWJ, cut sequence: kept
        {"\xFF\xC2", "\xFF\xC2"},                          // undecodable bytes: as they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escape_outside_text(c.in), c.out) << debug_quote(c.in);
        EXPECT_EQ(needs_outside_escape(c.in), c.in != c.out) << debug_quote(c.in);
        // Escaping twice changes nothing more: the escapes are plain ASCII.
        EXPECT_EQ(escape_outside_text(escape_outside_text(c.in)), c.out);
    }
}

}  // namespace
}  // namespace pelvane::xml
