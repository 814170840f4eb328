// Key, unique and keyref over the subtree of one element, with the small path subset of
// selectors and fields; values compare as texts, or as numbers when both are decimal numerals.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/dom.hpp"
#include "xml/error.hpp"
#include "xml/xsd/types.hpp"

namespace pelvane::xml::xsd {

struct IdcFieldResult {
    std::optional<std::string> value;
    std::size_t count = 0;
    std::optional<NodeId> node;
};

void evaluate_identity_constraints(const Document& doc, NodeId context,
                                   const std::vector<IdentityConstraint>& constraints,
                                   std::vector<ValidationError>& out);

std::vector<NodeId> idc_select_nodes(const Document& doc, NodeId context,
                                     std::string_view selector);
void idc_collect_descendants(const Document& doc, NodeId node, std::vector<NodeId>& out);
bool idc_step_matches(const Document& doc, NodeId node, std::string_view step);
IdcFieldResult idc_evaluate_field(const Document& doc, NodeId node, std::string_view field);
std::string idc_normalize_qname(const Document& doc, NodeId node, std::string_view value);
bool idc_values_equal(std::string_view a, std::string_view b);
std::optional<std::string> idc_parse_decimal(std::string_view text);

}  // namespace pelvane::xml::xsd
