// The json format: the ValidationResult document of package model and report.
#pragma once

#include "core/diagnostics/report.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace pelvane::cli {

// {"package": ..., "validation": ...} pretty-printed, without the final newline.
std::string render_json(const nlohmann::ordered_json& package,
                        const diagnostics::ValidationReport& report);

// The report alone, for a run whose input could not be read.
std::string render_report_json(const diagnostics::ValidationReport& report);

}  // namespace pelvane::cli
