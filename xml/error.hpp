// XmlError: the one error type of the XML package, with its debug rendering shown to users.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "xml/quote.hpp"  // debug_quote, the text form inside every debug rendering

namespace pelvane::xml {

struct WellFormednessError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
};

struct NamespaceError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
};

struct XPathError {
    std::string message;
};

struct ValidationError {
    std::string message;
    std::optional<std::size_t> line;
    std::optional<std::size_t> column;
    std::optional<std::string> element_path;
};

struct UnexpectedEof {};

struct ParseError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
};

class XmlError {
  public:
    using Variant = std::variant<WellFormednessError, NamespaceError, XPathError, ValidationError,
                                 UnexpectedEof, ParseError>;

    XmlError(Variant v) : value(std::move(v)) {}

    static XmlError well_formedness(std::string message, std::size_t line, std::size_t column);
    static XmlError parse(std::string message, std::size_t line, std::size_t column);
    static XmlError namespace_error(std::string message, std::size_t line, std::size_t column);
    static XmlError validation(std::string message);
    static XmlError unexpected_eof() { return XmlError(UnexpectedEof{}); }

    // The variant's own text ("Unexpected end of input" for UnexpectedEof).
    std::string message() const;
    // The fixed debug form, e.g. WellFormedness(WellFormednessError { message: "..", line: 1, ...
    // }).
    std::string debug_string() const;
    // Line and column of the payload, when it has them.
    std::optional<std::size_t> line() const;
    std::optional<std::size_t> column() const;

    bool is_well_formedness() const { return std::holds_alternative<WellFormednessError>(value); }
    bool is_parse() const { return std::holds_alternative<ParseError>(value); }
    bool is_namespace() const { return std::holds_alternative<NamespaceError>(value); }
    bool is_unexpected_eof() const { return std::holds_alternative<UnexpectedEof>(value); }

    Variant value;
};

// Line and column (1-based, columns in bytes) of a byte offset into a text, by the rule of error
// positions; offsets past the end count as the end. UnexpectedEof carries no position, so readers
// that want one use text_position(text, text.size()).
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPosition text_position(std::string_view text, std::size_t offset);

}  // namespace pelvane::xml
