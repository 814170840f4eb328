// The json format: the ValidationResult document of package model and report.
#pragma once

#include "core/diagnostics/report.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

namespace pelvane::cli {

// Writes the package member into the slot it is given.
using PackageJsonWriter = std::function<void(nlohmann::ordered_json&)>;

// {"package": ..., "validation": ...} pretty-printed, without the final newline. The tree is
// built in place and released without allocating, so running out of memory anywhere in it leaves
// as std::bad_alloc.
std::string render_json(const PackageJsonWriter& write_package,
                        const diagnostics::ValidationReport& report);

// The report alone, for a run whose input could not be read.
std::string render_report_json(const diagnostics::ValidationReport& report);

}  // namespace pelvane::cli
