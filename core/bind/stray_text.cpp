// Stray text places: noted by the binding as it reads, or by a walk where nothing is bound.
#include "core/bind/stray_text.hpp"

#include "core/bind/text.hpp"

namespace pelvane::bind {
namespace {

// Empty text also counts as blank.
bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

void note_stray_text(StrayTexts& sink, const xml::Document& document, xml::NodeId element,
                     xml::NodeId text_node, std::string_view text) {
    // Blank runs never reach count_place; when count_place returns false, no entry is built, as
    // with a sink whose limit is reached.
    if (is_blank(text) || !sink.count_place()) return;
    // The position is that of the first non-blank character as written, which for a run that
    // starts with &#32; is the reference itself.
    const std::size_t offset = text_start_offset(document, text_node);
    sink.kept.push_back({std::string(document.element(element)->name.local_name),
                         document.offset_line(offset), document.offset_column(offset),
                         std::string(first_characters(text, StrayText::kExcerptCharacters))});
}

void note_text_beside_elements(StrayTexts& sink, const xml::Document& document,
                               xml::NodeId element) {
    const auto& nodes = document.nodes();
    // Only the first child element matters; a leaf element's text is its value and not a place.
    bool has_elements = false;
    for (auto child = nodes[element].first_child; child && !has_elements;
         child = nodes[*child].next_sibling) {
        has_elements = nodes[*child].kind == xml::NodeKind::Element;
    }
    if (!has_elements) return;
    // The runs between tags, as the binding gathers them, in document order with the elements.
    std::string run;
    xml::OptNodeId run_first;
    // Gathers and trims the run from run_first up to stop, then notes it under this element; a run
    // with no surviving text gives no node and no place.
    auto flush = [&](xml::OptNodeId stop) {
        if (!run_first) return;
        run.clear();
        const auto text_node = append_text_run(document, run_first, stop, run);
        run_first = std::nullopt;
        if (text_node) note_stray_text(sink, document, element, *text_node, run);
    };
    // Text, CDATA, comments and processing instructions join the current run; each child element
    // ends it and is then walked in turn, so places stay in document order.
    for (auto child = nodes[element].first_child; child; child = nodes[*child].next_sibling) {
        if (nodes[*child].kind != xml::NodeKind::Element) {
            if (!run_first) run_first = child;
            continue;
        }
        flush(child);
        note_text_beside_elements(sink, document, *child);
    }
    flush(std::nullopt);
}

}  // namespace pelvane::bind
