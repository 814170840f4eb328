// Texts of the binding errors.
#include "core/bind/bind_error.hpp"

#include <fmt/format.h>

namespace pelvane::bind {

BindError BindError::xml(const xml::XmlError& error) {
    // Our parser's message with its position; "Document must have a root element" has none (0).
    std::string text = error.message();
    auto line_number = error.line();
    auto column_number = error.column();
    if (line_number && *line_number > 0) {
        text =
            fmt::format("{} at line {}, column {}", text, *line_number, column_number.value_or(0));
    }
    BindError result(Kind::Xml, std::move(text));
    result.xml_error_ = error;
    if (line_number && *line_number > 0) result.at(*line_number, column_number.value_or(0));
    return result;
}

// Only the bare name is stored as detail. message() wraps it, e.g. missing_field("Id") reads
// "missing field `Id`".
BindError BindError::missing_field(std::string_view name) {
    return BindError(Kind::MissingField, std::string(name));
}

BindError BindError::duplicate_field(std::string_view name) {
    return BindError(Kind::DuplicateField, std::string(name));
}

BindError BindError::invalid_value(std::string message) {
    return BindError(Kind::InvalidValue, std::move(message));
}

BindError BindError::structure(std::string message) {
    return BindError(Kind::Structure, std::move(message));
}

// Only the two field kinds are formatted here. Xml, InvalidValue and Structure already hold their
// full text in detail_, so it is returned as stored.
std::string BindError::message() const {
    switch (kind_) {
        case Kind::MissingField:
            return fmt::format("missing field `{}`", detail_);
        case Kind::DuplicateField:
            return fmt::format("duplicate field `{}`", detail_);
        case Kind::Xml:
        case Kind::InvalidValue:
        case Kind::Structure:
            break;
    }
    return detail_;
}

}  // namespace pelvane::bind
