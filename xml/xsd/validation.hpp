// Instance validation against a compiled schema: XsdValidator::validate_element (builder.hpp) is
// the entry point; these are the steps callers and tests reach on their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/dom.hpp"
#include "xml/error.hpp"
#include "xml/xsd/types.hpp"

namespace pelvane::xml::xsd {

class XsdValidator;

// Receives each violation once, in the order a vector would hold them.
using ViolationSink = std::function<void(ValidationError&&)>;

// XsdValidator::validate_element with each violation handed to the sink as it is settled, rather
// than collected: memory stays bounded however many violations the document holds.
void validate_element(const XsdValidator& schema, const Document& doc, NodeId node,
                      const ElementDecl& decl, const ViolationSink& sink);

// A finding at a node: its line and column, and its local name when it is an element.
ValidationError make_finding(const Document& doc, NodeId node, std::string message);

// Content of type anyType: children with a global declaration are validated, others searched for
// declared descendants.
void validate_children_against_global_decls(const XsdValidator& schema, const Document& doc,
                                            NodeId node, std::vector<ValidationError>& out);
void validate_simple_content(const XsdValidator& schema, const Document& doc, NodeId node,
                             const SimpleTypeDef& type, std::vector<ValidationError>& out);
void validate_attribute_value(const XsdValidator& schema, std::string_view value,
                              const TypeRef& type, const Document& doc, NodeId node,
                              std::vector<ValidationError>& out);
bool element_has_child_elements(const Document& doc, NodeId node);

}  // namespace pelvane::xml::xsd
