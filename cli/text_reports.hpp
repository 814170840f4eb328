// The Markdown and CSV reports of `validate`; never coloured.
#pragma once

#include "cli/report_package.hpp"
#include "core/diagnostics/report.hpp"

#include <string>

namespace pelvane::cli {

std::string render_markdown(const ReportPackage& package,
                            const diagnostics::ValidationReport& report);

// Header "severity,code,message,cpl_id,suggestion", then one row per finding.
std::string render_csv(const diagnostics::ValidationReport& report);

}  // namespace pelvane::cli
