// Message texts of the value parsers' error.
#include "core/types/imf_type_error.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "xml/quote.hpp"

namespace pelvane::types {
namespace {

struct KindText {
    std::string_view name;
    std::string_view message;
};

// Indexed by the underlying value of Kind, so rows must stay in the enum's declaration order. The
// names feed debug_string, and the messages take one placeholder each.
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

}  // namespace

std::string ImfTypeError::message() const {
    // The format is chosen at run time, so fmt::runtime is needed. The text is passed as an
    // argument, so braces inside it are printed as they are.
    return fmt::format(fmt::runtime(texts(kind).message), text);
}

std::string ImfTypeError::debug_string() const {
    // The text is quoted and escaped through xml::debug_quote with Controls escapes, so an
    // embedded quote appears as \" in the debug form.
    return fmt::format("{}({})", texts(kind).name,
                       xml::debug_quote(text, xml::QuoteEscapes::Controls));
}

}  // namespace pelvane::types
