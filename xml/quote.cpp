// The one quoting routine of debug renderings and value-showing messages.
#include "xml/quote.hpp"

#include <fmt/format.h>

#include "xml/unicode/properties.hpp"
#include "xml/utf8.hpp"

namespace pelvane::xml {
namespace {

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

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text, QuoteEscapes escapes) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t c = utf8::decode_lossy(text, i);
        switch (c) {
            case U'\\':
                out += "\\\\";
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
