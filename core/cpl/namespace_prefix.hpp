// Namespace-prefix removal in the manner of the two fixed CPL patterns, written as small
// scanners over Unicode word characters: `<(/?)(\w+):(\w)` and `\s+xmlns:\w+="[^"]*"`.
#pragma once

#include <string>
#include <string_view>
#include "core/cpl/value_types.hpp"

namespace pelvane::cpl {

// A tag name whose prefix is made of word characters and whose local part starts with one loses
// the prefix and its colon ("cpl:Id" -> "Id", "a:b:c" -> "b:c"); any other name is returned as is.
std::string_view strip_tag_prefix(std::string_view name);

// Rewrites a whole text: every start or end tag name loses such a prefix, then every prefixed
// namespace declaration in double quotes disappears with the white space before it. The passes do
// not parse: comments, CDATA and attribute values are rewritten too, which is why the CPL reader
// binds the original text and matches local names instead.
std::string strip_xml_namespaces(std::string_view text);

}  // namespace pelvane::cpl
