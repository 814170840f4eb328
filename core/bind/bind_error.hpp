// BindError: the one error of the data-binding layer, with the exact texts the readers show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xml/error.hpp"

namespace pelvane::bind {

class BindError {
  public:
    enum class Kind : std::uint8_t {
        Xml,             // the text is not well-formed XML
        MissingField,    // "missing field `X`"
        DuplicateField,  // "duplicate field `X`"
        InvalidValue,    // a value reader rejected a text (integer, boolean, identifier, ...)
        Structure,       // markup the binding cannot place (text in a list run, element in a value)
    };

    static BindError xml(const xml::XmlError& error);
    static BindError missing_field(std::string_view name);
    static BindError duplicate_field(std::string_view name);
    static BindError invalid_value(std::string message);
    static BindError structure(std::string message);

    Kind kind() const { return kind_; }
    // The field name for MissingField and DuplicateField; the whole message otherwise.
    const std::string& detail() const { return detail_; }
    // The parser's error, for Xml.
    const std::optional<xml::XmlError>& xml_error() const { return xml_error_; }
    std::string message() const;

    // Where in the source the error was raised (1-based; absent when unknown). Not in message().
    std::optional<std::size_t> line;
    std::optional<std::size_t> column;

    BindError& at(std::size_t line_number, std::size_t column_number) {
        line = line_number;
        column = column_number;
        return *this;
    }

  private:
    BindError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
    std::optional<xml::XmlError> xml_error_;
};

}  // namespace pelvane::bind
