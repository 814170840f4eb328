// Constraining facets of simple types and their checks on already normalized values.
// Call validate_facet for each facet of a type (list items: once per item with the item type's
// facets) and validate_list_facet for the facets of a list type itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "xml/dom.hpp"
#include "xml/error.hpp"
#include "xml/xsd/builtins.hpp"

namespace pelvane::xml::xsd {

namespace facet {
struct MinLength {
    std::uint64_t count = 0;
};
struct MaxLength {
    std::uint64_t count = 0;
};
struct Length {
    std::uint64_t count = 0;
};
struct Pattern {
    std::string pattern;  // as written in the schema
};
struct Enumeration {
    std::vector<std::string> values;  // in schema order
};
struct MinInclusive {
    std::string bound;  // as written in the schema
};
struct MaxInclusive {
    std::string bound;
};
struct MinExclusive {
    std::string bound;
};
struct MaxExclusive {
    std::string bound;
};
struct TotalDigits {
    std::uint64_t count = 0;
};
struct FractionDigits {
    std::uint64_t count = 0;
};
struct WhiteSpace {
    WhitespaceMode mode = WhitespaceMode::Preserve;  // read, never checked
};
}  // namespace facet

// One facet; the alternatives stand in this order.
using Facet =
    std::variant<facet::MinLength, facet::MaxLength, facet::Length, facet::Pattern,
                 facet::Enumeration, facet::MinInclusive, facet::MaxInclusive, facet::MinExclusive,
                 facet::MaxExclusive, facet::TotalDigits, facet::FractionDigits, facet::WhiteSpace>;

// The allowed texts as the enumeration messages show them: ["a", "b"], each escaped.
std::string render_allowed_list(const std::vector<std::string>& values);

// Whether an enumeration admits a value of the built-in. Texts are trimmed; date, time and
// duration types compare with zero zones and trailing fraction zeros normalized, numeric types
// by decimal value, every other type as texts.
bool enumeration_admits(const std::vector<std::string>& values, std::string_view value,
                        BuiltinType type);

// The message for a value that violates the facet, if it does; `length` is its
// type_aware_length (read only by the three length facets).
std::optional<std::string> facet_message(std::string_view value, const Facet& facet,
                                         BuiltinType type, std::uint64_t length);

// The message for a list that violates a facet of the list type, if it does.
std::optional<std::string> list_facet_message(std::size_t item_count, const Facet& facet,
                                              std::string_view list_text);

void validate_facet(std::string_view value, const Facet& facet, BuiltinType type,
                    const Document& document, NodeId node, std::vector<ValidationError>& findings);

void validate_list_facet(std::size_t item_count, const Facet& facet, std::string_view list_text,
                         const Document& document, NodeId node,
                         std::vector<ValidationError>& findings);

}  // namespace pelvane::xml::xsd
