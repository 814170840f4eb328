// Names and texts as the binding sees them: local names, and text trimmed next to tags.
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

// One Text or CData node as a trimming pull reader delivers it: a Text node loses the white space
// (space, tab, CR, LF) written in the source right after the markup before it and right before
// the markup after it, whatever that markup is; white space produced by a character or entity
// reference stays. CData is kept verbatim.
std::string_view event_text(const xml::Document& document, xml::NodeId node);

// Appends the bound text of the sibling run from `first` up to, not including, `stop` (absent:
// to the last sibling): the Text and CData nodes in order, comments and processing instructions
// passed over. Only the white space written next to a tag is removed: at the start of the run's
// text and at its end; CDATA is kept verbatim and ends the trimming. Returns the first node that
// gave text (absent when none did). The run must hold no element.
xml::OptNodeId append_text_run(const xml::Document& document, xml::OptNodeId first,
                               xml::OptNodeId stop, std::string& out);

// Where the bound text that append_text_run reported starting at `node` begins in the source:
// past the white space written at the node's start.
std::size_t text_start_offset(const xml::Document& document, xml::NodeId node);

// Appends the bound text of an element's content. A child element fails with a Structure error
// naming it and `field`.
std::expected<void, BindError> append_element_text(const xml::Document& document,
                                                   xml::NodeId element, std::string_view field,
                                                   std::string& out);

}  // namespace pelvane::bind
