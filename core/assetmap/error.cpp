// Texts of the package document reader errors.
#include "core/assetmap/error.hpp"

#include <fmt/format.h>

#include "xml/error.hpp"

namespace pelvane::assetmap {

// Chooses the text by variant case: the Xml case prefixes the binder's message, and the Field case
// names the rejected member and then gives the conversion error's message.
std::string AssetMapParseError::message() const {
    if (const auto* xml = std::get_if<Xml>(&value)) {
        return fmt::format("XML parse error: {}", xml->error.message());
    }
    // The variant has only the Xml and Field cases, so once Xml is ruled out this get always finds
    // a Field.
    const auto& field = std::get<Field>(value);
    return fmt::format("Invalid field '{}': {}", field.field, field.source.message());
}

std::string AssetMapParseError::debug_string() const {
    if (const auto* xml = std::get_if<Xml>(&value)) {
        return fmt::format("Xml({})", xml::debug_quote(xml->error.message()));
    }
    const auto& field = std::get<Field>(value);
    // The doubled braces print literal braces, e.g. Field { field: "Id", source: ... }, with the
    // field name quoted by xml::debug_quote.
    return fmt::format("Field {{ field: {}, source: {} }}", xml::debug_quote(field.field),
                       field.source.debug_string());
}

std::string VolindexError::message() const {
    return fmt::format("XML parse error: {}", error.message());
}

}  // namespace pelvane::assetmap
