// Output profile lists (ST 2067-100): the CPL they apply to and their processing macros.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/assetmap/error.hpp"
#include "core/bind/bind_error.hpp"
#include "core/bind/stray_text.hpp"
#include "core/types/uuid.hpp"
#include "xml/dom.hpp"

namespace pelvane::assetmap {

struct OplMacro {
    std::optional<std::string> xsi_type;  // the raw value of the Macro's first "type" attribute
    std::string name;
    std::optional<std::string> annotation;
    // Every other child: (local name, text), in order of first appearance; texts of children
    // sharing a local name are joined.
    std::vector<std::pair<std::string, std::string>> extra_fields;

    friend bool operator==(const OplMacro&, const OplMacro&) = default;
};

struct OutputProfileList {
    types::ImfUuid id;
    std::optional<std::string> annotation;
    std::string issue_date;
    std::optional<std::string> issuer;
    std::optional<std::string> creator;
    types::ImfUuid composition_playlist_id;
    std::vector<OplMacro> macros;

    friend bool operator==(const OutputProfileList&, const OutputProfileList&) = default;
};

// `stray` (optional) collects the text standing beside elements, at any depth. The macros live
// in namespaces of their own, so no member's namespace is checked.
std::expected<OutputProfileList, AssetMapParseError> read_output_profile_list(
    std::string_view text, bind::StrayTexts* stray = nullptr);

// The macros of every Macro element inside a MacroList, at any depth, in document order.
std::vector<OplMacro> scan_macros(const xml::Document& document);
// The same over a text; fails only when the text is not well-formed XML.
std::expected<std::vector<OplMacro>, bind::BindError> scan_macros(std::string_view text);

}  // namespace pelvane::assetmap
