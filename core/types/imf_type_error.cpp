// Message texts of the value parsers' error.
#include "core/types/imf_type_error.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace pelvane::types {
namespace {

struct KindText {
    std::string_view name;
    std::string_view message;
};

constexpr std::array<KindText, 5> kKindTexts = {{
    {"InvalidUuid", "Invalid UUID '{}': expected urn:uuid:<uuid> or bare UUID"},
    {"InvalidEditRate", "Invalid edit rate '{}': expected 'numerator denominator'"},
    {"InvalidHash", "Invalid hash: {}"},
    {"InvalidLanguageTag", "Invalid language tag '{}': must be non-empty"},
    {"InvalidUl", "Invalid SMPTE UL '{}': expected 16 hex bytes in dotted groups"},
}};

const KindText& texts(ImfTypeError::Kind kind) {
    return kKindTexts[static_cast<std::size_t>(kind)];
}

// Debug quoting as a Rust-style string literal: backslash, quote and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string ImfTypeError::message() const {
    return fmt::format(fmt::runtime(texts(kind).message), text);
}

std::string ImfTypeError::debug_string() const {
    return fmt::format("{}({})", texts(kind).name, quoted(text));
}

}  // namespace pelvane::types
