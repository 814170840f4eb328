// The summary report: what was loaded, every virtual track, every finding and the verdict.
#pragma once

#include "cli/report_package.hpp"
#include "core/diagnostics/report.hpp"

#include <string>
#include <vector>

namespace pelvane::cli {

// Critical, then error, warning and info findings, each list in stored order; no suppressed ones.
std::vector<const diagnostics::ValidationIssue*> collect_all_issues(
    const diagnostics::ValidationReport& report);

// For the stand-in of a package that could not be loaded, only the findings and the verdict.
std::string render_summary(const ReportPackage& package,
                           const diagnostics::ValidationReport& report, bool colour);

}  // namespace pelvane::cli
