// The 46 built-in XSD datatypes: their white-space modes and lexical checks.
// Normalize with apply_whitespace_normalization(text, whitespace_for_type(t)), or let
// validate_builtin_value do it; findings are appended at the node whose value is checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/dom.hpp"
#include "xml/error.hpp"

namespace pelvane::xml::xsd {

// In this order; each is named after its XSD local name (see xsd_name).
enum class BuiltinType : std::uint8_t {
    String,
    Boolean,
    Decimal,
    Float,
    Double,
    Integer,
    Long,
    Int,
    Short,
    Byte,
    NonNegativeInteger,
    PositiveInteger,
    NonPositiveInteger,
    NegativeInteger,
    UnsignedLong,
    UnsignedInt,
    UnsignedShort,
    UnsignedByte,
    DateTime,
    Date,
    Time,
    Duration,
    GYear,
    GYearMonth,
    GMonth,
    GMonthDay,
    GDay,
    HexBinary,
    Base64Binary,
    AnyURI,
    QName,
    NormalizedString,
    Token,
    Language,
    Name,
    NCName,
    ID,
    IDREF,
    IDREFS,
    NMTOKEN,
    NMTOKENS,
    NOTATION,
    ENTITY,
    ENTITIES,
    AnyType,
    AnySimpleType,
};

inline constexpr std::size_t kBuiltinTypeCount = 46;

// Every built-in in declared order, for tables and loops.
extern const std::array<BuiltinType, kBuiltinTypeCount> kAllBuiltinTypes;

// The XSD local name ("dateTime", "NMTOKENS").
std::string_view xsd_name(BuiltinType type);
// The display name used in messages ("DateTime", "NMTOKENS").
std::string_view display_name(BuiltinType type);
// The built-in with exactly that XSD local name (case-sensitive).
std::optional<BuiltinType> builtin_from_xsd_name(std::string_view local_name);

enum class WhitespaceMode : std::uint8_t { Preserve, Replace, Collapse };

WhitespaceMode whitespace_for_type(BuiltinType type);

// Preserve copies; replace turns TAB, LF and CR into spaces; collapse also drops leading and
// trailing spaces and shrinks runs of spaces to one.
std::string apply_whitespace_normalization(std::string_view text, WhitespaceMode mode);

// The text without leading and trailing Unicode White_Space (wider than XML's four characters).
std::string_view trim_white_space(std::string_view text);
// The pieces between runs of Unicode White_Space, in order; none for a blank text.
std::vector<std::string_view> split_white_space(std::string_view text);
// The text with every Unicode White_Space character removed.
std::string remove_white_space(std::string_view text);
// Unicode scalar values in a UTF-8 text.
std::size_t count_characters(std::string_view text);

// ASCII names only: a letter or "_", then letters, digits, "-", "." or "_".
bool is_valid_ncname(std::string_view text);
bool is_valid_name(std::string_view text);
bool is_valid_nmtoken(std::string_view text);

// The messages for a value of the built-in (normalized here first); empty when it is valid.
// Only IDREFS, NMTOKENS and ENTITIES give more than one, one per bad token.
std::vector<std::string> builtin_value_messages(std::string_view value, BuiltinType type);

// A finding at a node as the schema validator makes it: the node's line and column, and its
// local name when it is an element.
ValidationError finding_at(const Document& document, NodeId node, std::string message);

// Normalizes and checks the value, appending its findings at the node.
void validate_builtin_value(std::string_view value, BuiltinType type, const Document& document,
                            NodeId node, std::vector<ValidationError>& findings);

// The length the length facets measure: octets for the binary types, characters otherwise
// (a QName counts its local part plus the URI its prefix resolves to at the node).
std::uint64_t type_aware_length(std::string_view value, BuiltinType type, const Document& document,
                                NodeId node);

}  // namespace pelvane::xml::xsd
