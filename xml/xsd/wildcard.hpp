// Namespace tests of element and attribute wildcards.
#pragma once

#include <optional>
#include <string_view>

#include "xml/xsd/types.hpp"

namespace pelvane::xml::xsd {

bool wildcard_allows_namespace(const NamespaceConstraint& constraint,
                               std::optional<std::string_view> namespace_uri);

}  // namespace pelvane::xml::xsd
