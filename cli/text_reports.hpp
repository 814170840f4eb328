// The Markdown and CSV reports of `validate`; never coloured.
#pragma once

#include "cli/report_package.hpp"
#include "core/diagnostics/report.hpp"

#include <string>

namespace pelvane::cli {

// The title, the asset map line (not for the stand-in of a package that could not be loaded),
// a table per CPL, the findings table and the result.
std::string render_markdown(const ReportPackage& package,
                            const diagnostics::ValidationReport& report);

// Header "severity,code,message,cpl_id,suggestion", then one row per finding.
std::string render_csv(const diagnostics::ValidationReport& report);

}  // namespace pelvane::cli
