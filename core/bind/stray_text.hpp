// Stray text: what the binding skips where a record holds only elements, kept for reporting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/bind/places.hpp"
#include "xml/dom.hpp"

namespace pelvane::bind {

// Non-blank text standing directly inside an element whose record has no text member. Such a
// record has nowhere to put it, so the read goes on without it; a caller that wants to report it
// collects where it stood.
struct StrayText {
    // A report quotes no more of the text than this many characters, so no more is kept.
    static constexpr std::size_t kExcerptCharacters = 40;

    std::string element;   // the element's name as written
    std::size_t line = 0;  // of the text's first non-blank character
    std::size_t column = 0;
    // The text as bound (trimmed next to its tags, references decoded), cut after its first
    // kExcerptCharacters characters.
    std::string excerpt;
};

// The first `characters` characters of UTF-8 text, cut between two characters (never inside one).
constexpr std::string_view first_characters(std::string_view text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && seen++ == characters) return text.substr(0, i);
    }
    return text;
}

// The stray texts of one read in document order.
using StrayTexts = Places<StrayText>;

// Counts the bound text `text` of the run that starts at `text_node` inside `element` as one
// place, when it is more than white space; builds the entry only while the sink keeps places.
void note_stray_text(StrayTexts& sink, const xml::Document& document, xml::NodeId element,
                     xml::NodeId text_node, std::string_view text);

// For a document that is not bound below `element`: notes each text run beside child elements,
// in `element` and at every depth below it, in document order. A leaf element's text is its
// value, not a place.
void note_text_beside_elements(StrayTexts& sink, const xml::Document& document,
                               xml::NodeId element);

}  // namespace pelvane::bind
