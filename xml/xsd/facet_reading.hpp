// Facet children of a schema restriction read into Facet values.
#pragma once

#include <string_view>
#include <vector>

#include "xml/xsd/facets.hpp"

namespace pelvane::xml::xsd::detail {

// Appends the facet a restriction child of this local name and value stands for; enumeration
// values join the first enumeration facet; unreadable counts and unknown names add nothing.
void add_facet(std::vector<Facet>& facets, std::string_view local_name, std::string_view value);

}  // namespace pelvane::xml::xsd::detail
