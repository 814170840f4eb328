// Item types of list types written inline: each gets the built-in and the facets of the named
// simple type it lists.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xml/xsd/types.hpp"

namespace pelvane::xml::xsd {

// Named simple type key -> (its built-in base, its own facets).
using SimpleTypeTable = std::unordered_map<ComponentKey, std::pair<BuiltinType, std::vector<Facet>>,
                                           ComponentKeyHash, ComponentKeyEqual>;

void resolve_inline_list_item_facets(TypeRef& type_ref, const SimpleTypeTable& table,
                                     const std::optional<std::string>& target_namespace);
void resolve_content_model_list_item_facets(ComplexTypeDef& type, const SimpleTypeTable& table,
                                            const std::optional<std::string>& target_namespace);
void resolve_particles_list_item_facets(std::vector<Particle>& particles,
                                        const SimpleTypeTable& table,
                                        const std::optional<std::string>& target_namespace);

}  // namespace pelvane::xml::xsd
