// Small helpers over the document tree shared by the schema readers and the validator: child
// iteration without allocation, attribute lookup and prefix resolution through ancestors.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "xml/dom.hpp"
#include "xml/namespace.hpp"

namespace pelvane::xml::xsd::detail {

// Calls fn(child id) for each child of node, in document order.
template <typename Fn>
void for_each_child(const Document& doc, NodeId node, Fn&& fn) {
    const auto& nodes = doc.nodes();
    if (node >= nodes.size()) return;
    for (OptNodeId c = nodes[node].first_child; c && *c < nodes.size(); c = nodes[*c].next_sibling)
        fn(NodeId{*c});
}

// Calls fn(child id, element) for each element child of node.
template <typename Fn>
void for_each_child_element(const Document& doc, NodeId node, Fn&& fn) {
    for_each_child(doc, node, [&](NodeId c) {
        if (const Element* e = doc.element(c)) fn(c, *e);
    });
}

inline std::optional<std::string_view> attribute(const Element& e, std::string_view local) {
    return e.get_attribute(local);
}

// The URI bound to a prefix at a node, looking at the node and then each ancestor; the "xml"
// prefix is always bound.
inline std::optional<std::string_view> lookup_prefix(const Document& doc, NodeId node,
                                                     std::string_view prefix) {
    const auto& nodes = doc.nodes();
    for (OptNodeId cur = node < nodes.size() ? OptNodeId(node) : OptNodeId();
         cur && *cur < nodes.size(); cur = nodes[*cur].parent) {
        const Element* e = doc.element(*cur);
        if (!e) continue;
        // The latest declaration of a prefix on one start tag wins.
        std::optional<std::string_view> found;
        for (const NamespaceDeclaration& d : e->namespace_declarations)
            if (d.prefix == prefix) found = d.uri;
        if (found) return found->empty() ? std::nullopt : found;
    }
    if (prefix == "xml") return kXmlNamespace;
    return std::nullopt;
}

constexpr bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Tokens of a text separated by runs of the four XML white-space characters.
inline std::vector<std::string_view> split_xml_whitespace(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_xml_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_xml_space(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

inline bool has_child_element(const Document& doc, NodeId node) {
    bool found = false;
    for_each_child(doc, node, [&](NodeId c) { found = found || doc.kind(c) == NodeKind::Element; });
    return found;
}

}  // namespace pelvane::xml::xsd::detail
