// Names and texts as the binding sees them: local names, and element text trimmed at markup.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/bind/bind_error.hpp"
#include "xml/dom.hpp"

namespace pelvane::bind {

// The part of a qualified name after its last ":" (the whole name when it has none).
constexpr std::string_view local_name(std::string_view name) {
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The text of a Text or CData node as the binding uses it. Text loses the white space (space,
// tab, CR, LF) written in the source right after the preceding markup and right before the
// following markup; white space produced by a character or entity reference stays. CData is kept
// verbatim.
std::string_view bound_text(const xml::Document& document, xml::NodeId node);

// Appends the bound text of every Text and CData child of an element, in order; comments and
// processing instructions are passed over. A child element fails with a Structure error naming
// it and `field`.
std::expected<void, BindError> append_element_text(const xml::Document& document,
                                                   xml::NodeId element, std::string_view field,
                                                   std::string& out);

}  // namespace pelvane::bind
