// XsdValidator: a schema document compiled into six maps of global components, and the entry
// points of instance validation. Built once, read-only afterwards (safe to share between threads).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/dom.hpp"
#include "xml/error.hpp"
#include "xml/xsd/parser.hpp"
#include "xml/xsd/types.hpp"

namespace pelvane::xml::xsd {

template <typename T>
using ComponentMap = std::unordered_map<ComponentKey, T, ComponentKeyHash, ComponentKeyEqual>;

class XsdValidator {
  public:
    ComponentMap<ElementDecl> elements;
    ComponentMap<TypeDef> types;
    ComponentMap<AttributeDecl> attributes;
    AttributeGroupMap attribute_groups;
    GroupMap groups;
    std::optional<std::string> target_namespace;
    ComponentMap<std::vector<ComponentKey>> substitution_groups;
    BlockDefault block_default;

    // Reads the schema document (include, import and redefine are not followed).
    static std::expected<XsdValidator, XmlError> from_schema_with_composition_state(
        const Document& schema);

    // Validates the element node and everything below it against the declaration, appending
    // findings; never stops at a finding.
    void validate_element(const Document& doc, NodeId node, const ElementDecl& decl,
                          std::vector<ValidationError>& out) const;

    // The global declaration under exactly this key, or nullptr.
    const ElementDecl* find_global_element(std::string_view local,
                                           std::optional<std::string_view> namespace_uri) const;
    // The key under which a named type definition is stored; the target namespace first.
    std::optional<ComponentKey> find_type_key_by_typedef(const TypeDef& def) const;

  private:
    friend class ContentValidator;
    const TypeDef* find_type(std::optional<std::string_view> namespace_uri,
                             std::string_view local) const;
};

}  // namespace pelvane::xml::xsd
