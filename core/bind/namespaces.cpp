// Prefix resolution over the declarations recorded on each element, and the notes it feeds.
#include "core/bind/namespaces.hpp"

#include "xml/namespace.hpp"

namespace pelvane::bind {
namespace {

// The innermost declaration in scope of `prefix` (empty: of the default namespace), or null.
const xml::NamespaceDeclaration* find_declaration(std::span<const xml::NamespaceDeclaration> own,
                                                  const NamespaceScope* outer,
                                                  std::string_view prefix) {
    for (const auto& declaration : own) {
        if (declaration.prefix == prefix) return &declaration;
    }
    for (auto* scope = outer; scope != nullptr; scope = scope->outer) {
        for (const auto& declaration : scope->declarations) {
            if (declaration.prefix == prefix) return &declaration;
        }
    }
    return nullptr;
}

ElementNamespace resolve(std::string_view name, std::span<const xml::NamespaceDeclaration> own,
                         const NamespaceScope* outer) {
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos) {
        const auto* declaration = find_declaration(own, outer, {});
        if (declaration == nullptr || declaration->uri.empty()) return {};
        return {ElementNamespace::Kind::Uri, declaration->uri};
    }
    const std::string_view prefix = name.substr(0, colon);
    if (prefix == "xml") return {ElementNamespace::Kind::Uri, xml::kXmlNamespace};
    // An empty prefix (a name written ":x") is no reference to the default namespace.
    const auto* declaration = prefix.empty() ? nullptr : find_declaration(own, outer, prefix);
    if (declaration == nullptr || declaration->uri.empty()) {
        return {ElementNamespace::Kind::UndeclaredPrefix, prefix};
    }
    return {ElementNamespace::Kind::Uri, declaration->uri};
}

}  // namespace

NamespaceScope NamespaceScope::inside(std::span<const xml::NamespaceDeclaration> declarations,
                                      const NamespaceScope* outer) {
    NamespaceScope scope{declarations, outer,
                         outer != nullptr ? outer->default_namespace : ElementNamespace{}};
    for (const auto& declaration : declarations) {
        if (!declaration.prefix.empty()) continue;
        scope.default_namespace =
            declaration.uri.empty()
                ? ElementNamespace{}
                : ElementNamespace{ElementNamespace::Kind::Uri, declaration.uri};
    }
    return scope;
}

// A prefix is the part of the name before its last ":", as the binding's local name is the part
// after it; "xml" is bound to the XML namespace, and a prefix bound to the empty URI counts as
// undeclared.
ElementNamespace resolve_element_namespace(const xml::Element& element,
                                           const NamespaceScope* outer) {
    return resolve(element.name.local_name, element.namespace_declarations, outer);
}

ElementNamespace element_namespace(const xml::Document& document, xml::NodeId node) {
    // The ancestors that declare anything, innermost first; documents are shallow.
    std::vector<std::span<const xml::NamespaceDeclaration>> declaring;
    for (auto up = document.nodes()[node].parent; up; up = document.nodes()[*up].parent) {
        const auto* ancestor = document.element(*up);
        if (ancestor != nullptr && !ancestor->namespace_declarations.empty()) {
            declaring.push_back(ancestor->namespace_declarations);
        }
    }
    // Built outermost first, so each link's outer one is complete when it is made.
    std::vector<NamespaceScope> chain;
    chain.reserve(declaring.size());
    for (auto it = declaring.rbegin(); it != declaring.rend(); ++it) {
        chain.push_back(NamespaceScope::inside(*it, chain.empty() ? nullptr : &chain.back()));
    }
    return element_namespace(*document.element(node), chain.empty() ? nullptr : &chain.back());
}

void note_foreign_member(ForeignMembers& sink, const xml::Document& document, xml::NodeId node,
                         const ElementNamespace& found,
                         std::span<const std::string_view> expected) {
    if (!sink.count_place()) return;
    const std::string_view name = document.element(node)->name.local_name;
    const auto colon = name.rfind(':');
    ForeignMember place;
    place.element = std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
    place.line = document.node_line(node);
    place.column = document.node_column(node);
    place.kind = found.kind;
    place.found = std::string(found.text);
    place.expected.assign(expected.begin(), expected.end());
    sink.kept.push_back(std::move(place));
}

void check_root_namespace(const xml::Document& document, ForeignMembers& sink,
                          bool (*accepted)(std::string_view uri),
                          std::span<const std::string_view> expected) {
    const auto root = document.document_element();
    if (!root) return;
    const auto found = element_namespace(document, *root);
    if (found.kind == ElementNamespace::Kind::Uri && accepted(found.text)) return;
    note_foreign_member(sink, document, *root, found, expected);
}

}  // namespace pelvane::bind
