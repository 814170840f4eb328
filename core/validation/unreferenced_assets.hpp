// Asset-map assets that nothing in the package uses: not a package document, not a track file of
// any CPL, not a sidecar asset of any SCM.
#pragma once

#include "core/diagnostics/report.hpp"
#include "core/package/package.hpp"

namespace pelvane::validation {

// One Info finding per such asset, in asset-list order.
void report_unreferenced_assets(const package::Package& package,
                                diagnostics::ValidationReport& report);

}  // namespace pelvane::validation
