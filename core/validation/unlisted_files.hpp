// Files in the package directory that the asset map does not list.
#pragma once

#include <filesystem>

#include "core/assetmap/asset_map.hpp"
#include "core/diagnostics/report.hpp"

namespace pelvane::validation {

// Lists `root` one level deep, names sorted bytewise so reports are the same from run to run.
// Subdirectories are skipped; a file whose name matches (ASCII case-insensitively) the last
// component of no chunk path of the asset map, nor ASSETMAP/VOLINDEX, gives a Warning. A
// directory that cannot be listed, or an entry that cannot be read, gives an Info finding.
void report_unlisted_files(const std::filesystem::path& root, const assetmap::AssetMap& asset_map,
                           diagnostics::ValidationReport& report);

}  // namespace pelvane::validation
