// Declaration readers: one schema element node in, one component out. No I/O, no state; include,
// import and redefine are never followed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/dom.hpp"
#include "xml/error.hpp"
#include "xml/xsd/types.hpp"

namespace pelvane::xml::xsd {

using AttributeGroupMap =
    std::unordered_map<ComponentKey, AttributeGroupDef, ComponentKeyHash, ComponentKeyEqual>;
using GroupMap =
    std::unordered_map<ComponentKey, ContentModel, ComponentKeyHash, ComponentKeyEqual>;

// What the nested readers need besides the node: the namespaces in force and read access to the
// groups read so far.
struct ReaderContext {
    const AttributeGroupMap& attribute_groups;
    const GroupMap& groups;
    BlockDefault block_default;
};

using OptUri = std::optional<std::string>;

std::optional<BuiltinType> parse_builtin_type(std::string_view local_name);
std::string_view strip_prefix(std::string_view text);

// An element child in the XML Schema namespace, or with the prefix "xs" or "xsd".
bool is_xsd_element(const Element& e);

// minOccurs / maxOccurs as the readers take them: unreadable values give 1.
std::uint64_t read_min_occurs(const Element& e);
MaxOccurs read_max_occurs(const Element& e);

TypeRef resolve_type_name(std::string_view qname, const OptUri& default_namespace,
                          const Document& doc, NodeId node);
OptUri resolve_ref_namespace(const Document& doc, NodeId node, std::string_view qname,
                             const OptUri& default_namespace);
AttributeWildcard parse_any_attribute(const Element& e, const OptUri& target_namespace);

std::expected<AttributeDecl, XmlError> parse_attribute_decl(const Document& doc, NodeId node);
std::expected<TypeDef, XmlError> parse_simple_type(const Document& doc, NodeId node);
std::expected<std::vector<Particle>, XmlError> parse_particles(
    const Document& doc, NodeId node, const OptUri& local_element_namespace,
    const OptUri& target_namespace, const ReaderContext& ctx);
std::expected<ElementDecl, XmlError> parse_element_decl(const Document& doc, NodeId node,
                                                        const OptUri& default_namespace,
                                                        const OptUri& local_element_namespace,
                                                        const OptUri& target_namespace,
                                                        const ReaderContext& ctx);
std::expected<TypeDef, XmlError> parse_complex_type(const Document& doc, NodeId node,
                                                    const OptUri& local_element_namespace,
                                                    const OptUri& context_namespace,
                                                    const OptUri& target_namespace,
                                                    const ReaderContext& ctx);

}  // namespace pelvane::xml::xsd
