// The one quoting routine of debug renderings and value-showing messages.
#include "xml/quote.hpp"

#include <fmt/format.h>

#include <iterator>

#include "xml/unicode/properties.hpp"
#include "xml/utf8.hpp"

namespace pelvane::xml {
namespace {

// Marks grapheme-extending marks, the control, format, surrogate, private-use and unassigned
// categories, and line and paragraph separators as unprintable. It also marks every space
// separator except U+0020, so U+00A0 is shown escaped.
bool is_unprintable(char32_t c) {
    using unicode::GeneralCategory;
    if (unicode::is_grapheme_extend(c)) return true;
    switch (unicode::general_category(c)) {
        case GeneralCategory::Cc:
        case GeneralCategory::Cf:
        case GeneralCategory::Cs:
        case GeneralCategory::Co:
        case GeneralCategory::Cn:
        case GeneralCategory::Zl:
        case GeneralCategory::Zp:
            return true;
        case GeneralCategory::Zs:
            return c != U' ';
        default:
            return false;
    }
}

// C0 controls, DEL and the C1 range U+0080..U+009F; this is the narrower test used when escapes is
// not Unprintable.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The length of the escaped character starting at text[i], or 0 when the byte there starts
// nothing to escape; *code receives its code point.
std::size_t outside_escape_at(std::string_view text, std::size_t i, std::uint32_t* code) {
    // Reading past the end gives 0, which matches no continuation pattern, so a truncated sequence
    // returns 0 and is copied unchanged.
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned b0 = byte(i);
    if (b0 < 0x20 || b0 == 0x7F) {
        *code = b0;
        return 1;
    }
    // C1 controls are encoded as C2 80..C2 9F, and their code point equals the second byte.
    if (b0 == 0xC2) {
        const unsigned b1 = byte(i + 1);
        if (b1 >= 0x80 && b1 <= 0x9F) {
            *code = b1;
            return 2;
        }
    } else if (b0 == 0xD8) {
        if (byte(i + 1) == 0x9C) {
            *code = 0x061C;
            return 2;
        }
    } else if (b0 == 0xE2) {
        const unsigned b1 = byte(i + 1);
        const unsigned b2 = byte(i + 2);
        // These byte patterns are the encodings of U+200E, U+200F, U+202A..U+202E and
        // U+2066..U+2069.
        const bool bidi =
            (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
            (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
        if (bidi) {
            *code = 0x2000u | ((b1 & 0x0Fu) << 6) | (b2 & 0x3Fu);
            return 3;
        }
    }
    return 0;
}

// Bytes that can start an escaped character; every other byte is copied as it is.
bool may_start_outside_escape(unsigned char b) {
    // This must cover every lead byte that outside_escape_at matches, or those characters would be
    // copied unescaped.
    return b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xD8 || b == 0xE2;
}

}  // namespace

bool needs_outside_escape(std::string_view text) {
    std::uint32_t code = 0;
    // Uses the same byte test and decoder as the appending routine, so a true result means the
    // appended text will differ from the input.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (may_start_outside_escape(static_cast<unsigned char>(text[i])) &&
            outside_escape_at(text, i, &code) != 0) {
            return true;
        }
    }
    return false;
}

void append_escaped_outside_text(std::string& out, std::string_view text) {
    std::size_t copied = 0;
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = may_start_outside_escape(static_cast<unsigned char>(text[i]))
                                       ? outside_escape_at(text, i, &code)
                                       : 0;
        if (length == 0) {
            ++i;
            continue;
        }
        out.append(text.substr(copied, i - copied));
        fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", code);
        i += length;
        copied = i;
    }
    out.append(text.substr(copied));
}

std::string escape_outside_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped_outside_text(out, text);
    return out;
}

void append_debug_quoted(std::string& out, std::string_view text, QuoteEscapes escapes) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        // decode_lossy moves i past the character, and start remembers where it began, so
        // printable characters are copied as their original bytes.
        const char32_t c = utf8::decode_lossy(text, i);
        switch (c) {
            case U'\\':
                out += "\\\\";
                // continue moves on to the next character of the while loop, skipping the checks
                // below.
                continue;
            case U'"':
                out += "\\\"";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case U'\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        const bool escaped =
            escapes == QuoteEscapes::Unprintable ? is_unprintable(c) : is_control(c);
        if (escaped) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else if (c == 0xFFFD) {
            // The bytes of the replacement character are written instead of the input bytes, so
            // invalid input bytes are never copied into the quoted text.
            out += "\xEF\xBF\xBD";  // also for undecodable bytes
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    out += '"';
}

std::string debug_quote(std::string_view text, QuoteEscapes escapes) {
    std::string out;
    append_debug_quoted(out, text, escapes);
    return out;
}

}  // namespace pelvane::xml
