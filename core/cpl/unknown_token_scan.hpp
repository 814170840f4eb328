// The optional strict scan for element and attribute names that the CPL model does not know.
#pragma once

#include <set>
#include <string>
#include "core/cpl/value_types.hpp"

#include "xml/dom.hpp"

namespace pelvane::cpl {

// Findings of the scan, ordered byte-wise, each once: "element:{name}" for an unknown element
// (named without a word-character prefix) and "attribute:{attribute}@{element}" for an attribute
// other than xmlns, xmlns:*, scope and language. The document is parsed with namespace
// processing off.
std::set<std::string> scan_unknown_tokens(const xml::Document& document);

// Whether the name is one of the element names the CPL model reads (case-sensitive).
bool is_known_cpl_element(std::string_view name);

}  // namespace pelvane::cpl
