// The quoted form of a text used in debug renderings and in messages that show values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelvane::xml {

// Which characters, besides the named escapes, are written as \u{hex}.
enum class QuoteEscapes : std::uint8_t {
    Unprintable,  // general categories Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs other than U+0020, and
                  // Grapheme_Extend
    Controls,     // general category Cc only (U+0000 to U+001F and U+007F to U+009F)
};

// The text in double quotes, character by character: a backslash as \\, a double quote as \",
// TAB, CR, LF and NUL as \t, \r, \n and \0; each character of the chosen set as a backslash,
// "u{", its code point in lower-case hexadecimal without leading zeros, and "}" (U+007F is
// \u{7f}); every other character as it is. An undecodable byte is written as U+FFFD, so the
// result is always UTF-8.
std::string debug_quote(std::string_view text, QuoteEscapes escapes = QuoteEscapes::Unprintable);
void append_debug_quoted(std::string& out, std::string_view text,
                         QuoteEscapes escapes = QuoteEscapes::Unprintable);

// Text from outside the program, safe to write to a terminal or a line-based report: each C0
// control (U+0000 to U+001F, tab included), DEL, each C1 control (U+0080 to U+009F) and each
// bidirectional formatting character (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069) as a backslash, "u{", its code point in lower-case hexadecimal and "}"; every other
// byte as it is, so a text holding none of them comes back unchanged. No quotes are added.
std::string escape_outside_text(std::string_view text);
void append_escaped_outside_text(std::string& out, std::string_view text);
// Whether escape_outside_text would change the text.
bool needs_outside_escape(std::string_view text);

}  // namespace pelvane::xml
