// Source: where a member's value stands (an element, an attribute, or an element's own text).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/bind/bind_error.hpp"
#include "core/bind/namespaces.hpp"
#include "core/bind/read_options.hpp"
#include "xml/dom.hpp"

namespace pelvane::bind {

class Source {
  public:
    enum class Kind : std::uint8_t { Element, Attribute, Text };

    // `context` (optional) is shared by this element and the records below it; `scope` holds the
    // namespace declarations of the element's ancestors, where the context checks namespaces.
    static Source element(const xml::Document& document, xml::NodeId element,
                          std::string_view label, const ReadContext* context = nullptr,
                          const NamespaceScope* scope = nullptr) {
        return Source(Kind::Element, document, element, nullptr, {}, label, context, scope);
    }
    static Source attribute(const xml::Document& document, xml::NodeId owner,
                            const xml::Attribute& attribute, std::string_view label) {
        return Source(Kind::Attribute, document, owner, &attribute, attribute.value, label);
    }
    // The "$text" of `owner`, already gathered by the caller.
    static Source text(const xml::Document& document, xml::NodeId owner, std::string_view text,
                       std::string_view label) {
        return Source(Kind::Text, document, owner, nullptr, text, label);
    }

    Kind kind() const { return kind_; }
    bool is_element() const { return kind_ == Kind::Element; }
    bool is_attribute() const { return kind_ == Kind::Attribute; }
    const xml::Document& document() const { return *document_; }
    // The element itself, or the element that holds the attribute or the text.
    xml::NodeId node() const { return node_; }
    // The attribute, for Kind::Attribute; nullptr otherwise.
    const xml::Attribute* attribute() const { return attribute_; }
    // The member's first name, for messages.
    std::string_view label() const { return label_; }
    // The read this element belongs to; nullptr for a read with the default options.
    const ReadContext* context() const { return context_; }
    // The namespace declarations of the element's ancestors, innermost first.
    const NamespaceScope* scope() const { return scope_; }

    // The value text: an attribute's value as written (references decoded), an element's text
    // trimmed at its markup (a child element is a Structure error), or the gathered "$text".
    std::expected<std::string, BindError> text() const;

    // Line and column of the element (or of the attribute's owner).
    std::size_t line() const;
    std::size_t column() const;
    // Stamps `error` with this source's position.
    BindError located(BindError error) const;

  private:
    Source(Kind kind, const xml::Document& document, xml::NodeId node,
           const xml::Attribute* attribute, std::string_view value, std::string_view label,
           const ReadContext* context = nullptr, const NamespaceScope* scope = nullptr)
        : kind_(kind),
          document_(&document),
          node_(node),
          attribute_(attribute),
          value_(value),
          label_(label),
          context_(context),
          scope_(scope) {}

    Kind kind_;
    const xml::Document* document_;
    xml::NodeId node_;
    const xml::Attribute* attribute_;
    std::string_view value_;
    std::string_view label_;
    const ReadContext* context_;
    const NamespaceScope* scope_;
};

}  // namespace pelvane::bind
