// Markup-boundary trimming of element text.
#include "core/bind/text.hpp"

#include <fmt/format.h>

namespace pelvane::bind {
namespace {

constexpr bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Number of characters that the literal white space at the start of `raw` becomes after line-end
// normalisation (CR LF and a lone CR each become one LF).
std::size_t leading_space_chars(std::string_view raw) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < raw.size() && is_xml_space(raw[i]); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        ++chars;
    }
    return chars;
}

std::size_t trailing_space_chars(std::string_view raw) {
    std::size_t chars = 0;
    for (std::size_t i = raw.size(); i > 0 && is_xml_space(raw[i - 1]); --i) {
        if (raw[i - 1] == '\n' && i >= 2 && raw[i - 2] == '\r') --i;
        ++chars;
    }
    return chars;
}

std::string_view trim_xml_space(std::string_view text) {
    while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
    return text;
}

// The source span a Text node was parsed from: from the end of the markup before it to the "<"
// after it.
std::string_view raw_span(const xml::Document& document, const xml::Node& node) {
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
    if (begin > end || end > source.size()) return {};
    return source.substr(begin, end - begin);
}

}  // namespace

std::string_view bound_text(const xml::Document& document, xml::NodeId id) {
    const auto* node = document.node(id);
    if (node == nullptr) return {};
    if (node->kind == xml::NodeKind::CData) return node->text;
    if (node->kind != xml::NodeKind::Text) return {};
    std::string_view text = node->text;
    auto raw = raw_span(document, *node);
    if (raw.empty()) return trim_xml_space(text);
    std::size_t lead = leading_space_chars(raw);
    if (lead >= text.size()) return {};
    // Only the raw span after the leading white space may hold trailing white space.
    std::size_t trail = trailing_space_chars(raw.substr(lead));
    if (lead + trail > text.size()) return trim_xml_space(text);
    return text.substr(lead, text.size() - lead - trail);
}

std::expected<void, BindError> append_element_text(const xml::Document& document,
                                                   xml::NodeId element, std::string_view field,
                                                   std::string& out) {
    const auto& nodes = document.nodes();
    for (auto child = nodes[element].first_child; child; child = nodes[*child].next_sibling) {
        const auto& node = nodes[*child];
        switch (node.kind) {
            case xml::NodeKind::Text:
            case xml::NodeKind::CData:
                out += bound_text(document, *child);
                break;
            case xml::NodeKind::Element: {
                auto error = BindError::structure(
                    fmt::format("unexpected element `{}` inside field `{}`",
                                local_name(document.element(*child)->name.local_name), field));
                error.at(document.node_line(*child), document.node_column(*child));
                return std::unexpected(std::move(error));
            }
            default:
                break;
        }
    }
    return {};
}

}  // namespace pelvane::bind
