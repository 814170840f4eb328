// Errors of the volume index, asset map, packing list and output profile list readers.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/bind/bind_error.hpp"
#include "core/types/imf_type_error.hpp"

namespace pelvane::assetmap {

struct AssetMapParseError {
    // The binding failed: "XML parse error: {}".
    struct Xml {
        bind::BindError error;
    };
    // A member's value was rejected by the conversion: "Invalid field '{}': {}".
    struct Field {
        std::string_view field;
        types::ImfTypeError source;
    };

    std::variant<Xml, Field> value;

    static AssetMapParseError xml(bind::BindError error) { return {Xml{std::move(error)}}; }
    static AssetMapParseError field(std::string_view name, types::ImfTypeError source) {
        return {Field{name, std::move(source)}};
    }

    std::string message() const;
    // Xml(<reader error>) or Field { field: "Id", source: InvalidUuid("x") }.
    std::string debug_string() const;
};

// The volume index reader's only error: "XML parse error: {}".
struct VolindexError {
    bind::BindError error;

    std::string message() const;
};

}  // namespace pelvane::assetmap
