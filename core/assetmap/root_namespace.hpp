// The namespace URI of a document's root element, from which each reader derives its edition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xml/dom.hpp"

namespace pelvane::assetmap {

// The root element's own namespace: the URI bound to its prefix, or the default namespace declared
// on it when it has none, unchanged (not trimmed). Absent when the root is in no namespace (no
// such declaration, or xmlns=""), or when the text is not well-formed XML. Never fails.
std::optional<std::string> detect_root_namespace(std::string_view text);

// The same for a document that is already parsed (namespace processing on or off).
std::optional<std::string> detect_root_namespace(const xml::Document& document);

}  // namespace pelvane::assetmap
