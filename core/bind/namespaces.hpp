// Element namespaces as the binding sees them: the documents are parsed without namespace
// processing, so an element's namespace is resolved here from the declarations in scope, and the
// members read outside their expected namespace are noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bind/places.hpp"
#include "xml/dom.hpp"

namespace pelvane::bind {

inline constexpr std::string_view kXmlDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";

// Where an element's name puts it: in a namespace, in none, or under a prefix nothing declares.
struct ElementNamespace {
    enum class Kind : std::uint8_t { Uri, None, UndeclaredPrefix };

    Kind kind = Kind::None;
    std::string_view text;  // the URI, or the undeclared prefix

    // Names resolved through one declaration share its text, so most comparisons end at the
    // pointers.
    friend bool operator==(const ElementNamespace& a, const ElementNamespace& b) {
        return a.kind == b.kind && a.text.size() == b.text.size() &&
               (a.text.data() == b.text.data() || a.text == b.text);
    }
};

// The declarations in scope at an element, innermost first: one link per ancestor that declares
// any, so resolving a name costs nothing for the elements in between. Each link keeps the default
// namespace in effect there, which most names of a package document use.
struct NamespaceScope {
    std::span<const xml::NamespaceDeclaration> declarations;
    const NamespaceScope* outer = nullptr;
    ElementNamespace default_namespace;

    // The scope inside an element with `declarations`, whose ancestors' scope is `outer`.
    static NamespaceScope inside(std::span<const xml::NamespaceDeclaration> declarations,
                                 const NamespaceScope* outer);
};

// The namespace of `element`, whose ancestors' declarations are `outer` (null at the root), by
// the search below; the common case needs none: an unprefixed name that declares nothing takes
// the default in scope.
ElementNamespace resolve_element_namespace(const xml::Element& element,
                                           const NamespaceScope* outer);
inline ElementNamespace element_namespace(const xml::Element& element,
                                          const NamespaceScope* outer) {
    if (element.namespace_declarations.empty() &&
        element.name.local_name.find(':') == std::string_view::npos) {
        return outer != nullptr ? outer->default_namespace : ElementNamespace{};
    }
    return resolve_element_namespace(element, outer);
}

// The namespace of a document's element `node`, resolved through the declarations of its
// ancestors in the tree.
ElementNamespace element_namespace(const xml::Document& document, xml::NodeId node);

// An element read as a member outside the namespace expected of it.
struct ForeignMember {
    std::string element;  // the local name
    std::size_t line = 0;
    std::size_t column = 0;
    ElementNamespace::Kind kind = ElementNamespace::Kind::None;
    std::string found;  // the URI, or the undeclared prefix
    // The namespaces any one of which was expected; empty when no namespace was.
    std::vector<std::string> expected;
};

using ForeignMembers = Places<ForeignMember>;

// Counts `node` as a member outside its namespace, keeping its place while the sink keeps
// places; `expected` empty means no namespace.
void note_foreign_member(ForeignMembers& sink, const xml::Document& document, xml::NodeId node,
                         const ElementNamespace& found, std::span<const std::string_view> expected);

// Notes the document element of `document` unless it is in a namespace that `accepted` takes;
// `expected` names those namespaces in the report.
void check_root_namespace(const xml::Document& document, ForeignMembers& sink,
                          bool (*accepted)(std::string_view uri),
                          std::span<const std::string_view> expected);

}  // namespace pelvane::bind
