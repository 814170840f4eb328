// The diagnostics model in one include.
//
// Usage:
//   auto report = ValidationReport::make();
//   report.add(ValidationIssue::make(IssueSeverity::Error, Category::Structure,
//                                    St2067_2_2020::SizeMismatch, "size differs")
//                  .with_context("expected", "12"));
//   report.add(ValidationIssue::from_code(St377_1_2011::NotMxf, "not an MXF file"));
//   report = std::move(report).apply_rules(rules);
//   std::string text = to_pretty_json(nlohmann::ordered_json(report));
#pragma once

#include "core/diagnostics/classification.hpp"
#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/issue.hpp"
#include "core/diagnostics/json.hpp"
#include "core/diagnostics/location.hpp"
#include "core/diagnostics/report.hpp"
#include "core/diagnostics/rules.hpp"
#include "core/diagnostics/timestamp.hpp"
