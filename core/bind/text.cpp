// Trimming of text at markup: per node for the pull-style scan, per run between tags for binding.
#include "core/bind/text.hpp"

#include <fmt/format.h>

namespace pelvane::bind {
namespace {

constexpr bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// How much of a Text node's (normalised) text was written as white space at either end.
struct LiteralSpace {
    // Counts are in characters of the normalised text, not in bytes of the source.
    std::size_t lead = 0;
    std::size_t trail = 0;
    bool all = false;  // the whole text was written as white space
};

// The source span a Text node was parsed from: from the end of the markup before it to the "<"
// after it.
std::string_view raw_span(const xml::Document& document, const xml::Node& node) {
    // Starts after the previous sibling's markup, or at the parent's content start for a first
    // child; a node with neither starts at 0.
    std::size_t begin = 0;
    if (node.prev_sibling) {
        begin = document.nodes()[*node.prev_sibling].end_offset;
    } else if (node.parent) {
        const auto* parent = document.element(*node.parent);
        if (parent == nullptr) return {};
        begin = parent->content_offset;
    }
    std::size_t end = node.end_offset;
    auto source = document.source();
    // Inconsistent offsets give an empty span, and the callers then fall back to the normalised
    // text.
    if (begin > end || end > source.size()) return {};
    return source.substr(begin, end - begin);
}

// Counts in characters of the normalised text: CR LF and a lone CR each became one LF.
LiteralSpace literal_space(const xml::Document& document, const xml::Node& node) {
    const std::string_view text = document.text(node);
    LiteralSpace space;
    const std::string_view raw = raw_span(document, node);
    // Without a source span, every white-space character in the text is treated as literal.
    if (raw.empty()) {
        while (space.lead < text.size() && is_xml_space(text[space.lead])) ++space.lead;
        space.all = space.lead == text.size();
        if (space.all) return space;
        while (is_xml_space(text[text.size() - 1 - space.trail])) ++space.trail;
        return space;
    }
    std::size_t raw_lead = 0;
    // Walks the raw source so that spaces written as references stop the count. Example: for raw
    // "\r\n\t&#x20;a", CR LF counts once and the tab once, so lead is 2 and the count stops at
    // "&", which keeps the referenced space.
    while (raw_lead < raw.size() && is_xml_space(raw[raw_lead])) {
        if (raw[raw_lead] == '\r' && raw_lead + 1 < raw.size() && raw[raw_lead + 1] == '\n') {
            ++raw_lead;
        }
        ++raw_lead;
        ++space.lead;
    }
    // The literal white space covers the whole normalised text, so the node was written blank;
    // lead is clamped to the text size.
    if (space.lead >= text.size()) {
        space.lead = text.size();
        space.all = true;
        return space;
    }
    // Stops at raw_lead so the two ends never share characters; a CR LF pair counts as one
    // trailing character.
    for (std::size_t i = raw.size(); i > raw_lead && is_xml_space(raw[i - 1]); --i) {
        if (raw[i - 1] == '\n' && i - 1 > raw_lead && raw[i - 2] == '\r') --i;
        ++space.trail;
    }
    // Keeps lead plus trail within the text length, which the callers' substr and
    // remove_prefix/remove_suffix rely on.
    if (space.lead + space.trail > text.size()) space.trail = text.size() - space.lead;
    return space;
}

bool is_text_like(xml::NodeKind kind) {
    return kind == xml::NodeKind::Text || kind == xml::NodeKind::CData;
}

}  // namespace

// Per-node trimming for the pull scan: CDATA is returned whole, and a text node written blank,
// like any other node kind, gives an empty view.
std::string_view event_text(const xml::Document& document, xml::NodeId id) {
    const auto* node = document.node(id);
    if (node == nullptr) return {};
    if (node->kind == xml::NodeKind::CData) return document.text(*node);
    if (node->kind != xml::NodeKind::Text) return {};
    const auto space = literal_space(document, *node);
    if (space.all) return {};
    const std::string_view text = document.text(*node);
    return text.substr(space.lead, text.size() - space.lead - space.trail);
}

// Makes three passes over the siblings from first up to stop: one finds the run's start and its
// last text-like node, one walks back from that node for the end, and one appends from start to
// end. Comments and processing instructions are not text-like, so they neither end the run nor add
// text.
xml::OptNodeId append_text_run(const xml::Document& document, xml::OptNodeId first,
                               xml::OptNodeId stop, std::string& out) {
    const auto& nodes = document.nodes();
    // The first node whose text survives the leading trim, and the last text-like node.
    xml::OptNodeId start;
    std::size_t start_cut = 0;
    xml::OptNodeId last;
    for (auto id = first; id && id != stop; id = nodes[*id].next_sibling) {
        const auto& node = nodes[*id];
        if (!is_text_like(node.kind)) continue;
        last = id;
        if (start) continue;
        // A CDATA section starts the run uncut, even when it is empty or blank.
        if (node.kind == xml::NodeKind::CData) {
            start = id;
            continue;
        }
        const auto space = literal_space(document, node);
        if (space.all) continue;
        start = id;
        start_cut = space.lead;
    }
    // A run of only blank-written text appends nothing and returns no node.
    if (!start) return {};

    xml::OptNodeId end = start;
    std::size_t end_cut = 0;
    // Walking back, a CDATA section ends the run uncut, and blank-written text nodes after the
    // last content are dropped.
    for (auto id = last; id; id = nodes[*id].prev_sibling) {
        const auto& node = nodes[*id];
        if (node.kind == xml::NodeKind::CData) {
            end = id;
            break;
        }
        if (node.kind != xml::NodeKind::Text) continue;
        const auto space = literal_space(document, node);
        if (space.all) continue;
        end = id;
        end_cut = space.trail;
        break;
    }

    // Only Text nodes are cut; start and end may be the same node, and the clamp in literal_space
    // keeps both cuts within its length.
    for (auto id = start;; id = nodes[*id].next_sibling) {
        const auto& node = nodes[*id];
        if (is_text_like(node.kind)) {
            std::string_view text = document.text(node);
            if (node.kind == xml::NodeKind::Text) {
                if (id == end) text.remove_suffix(end_cut);
                if (id == start) text.remove_prefix(start_cut);
            }
            out += text;
        }
        if (id == end) break;
    }
    return start;
}

std::size_t text_start_offset(const xml::Document& document, xml::NodeId id) {
    const auto& node = document.nodes()[id];
    // Any other node, such as a CDATA section, starts at its own start_offset.
    if (node.kind != xml::NodeKind::Text) return node.start_offset;
    // A text rebuilt from references starts where its source span does, not at start_offset.
    const std::string_view raw = raw_span(document, node);
    if (raw.empty()) return node.start_offset;
    std::size_t lead = 0;
    while (lead < raw.size() && is_xml_space(raw[lead])) ++lead;
    // The offset of the first character after the literal leading white space, measured from the
    // start of the source.
    return static_cast<std::size_t>(raw.data() - document.source().data()) + lead;
}

std::expected<void, BindError> append_element_text(const xml::Document& document,
                                                   xml::NodeId element, std::string_view field,
                                                   std::string& out) {
    const auto& nodes = document.nodes();
    // Any child element is an error, reported at that child before any text is gathered.
    for (auto child = nodes[element].first_child; child; child = nodes[*child].next_sibling) {
        if (nodes[*child].kind != xml::NodeKind::Element) continue;
        auto error = BindError::structure(
            fmt::format("unexpected element `{}` inside field `{}`",
                        local_name(document.element(*child)->name.local_name), field));
        error.at(document.node_line(*child), document.node_column(*child));
        return std::unexpected(std::move(error));
    }
    // The element's comments and processing instructions are skipped within the run, and its text
    // is trimmed only at the element's own tags.
    append_text_run(document, nodes[element].first_child, std::nullopt, out);
    return {};
}

}  // namespace pelvane::bind
