// Files in the package directory, or objects in the package's folder on S3, that the asset map
// does not list.
#pragma once

#include <filesystem>

#include "core/assetmap/asset_map.hpp"
#include "core/diagnostics/report.hpp"
#include "core/package/s3_objects.hpp"

namespace pelvane::validation {

// Lists `root` one level deep, names sorted bytewise so reports are the same from run to run.
// Subdirectories are skipped; a file whose name matches (ASCII case-insensitively) the last
// component of no chunk path of the asset map, nor ASSETMAP/VOLINDEX, gives a Warning. A
// directory that cannot be listed, or an entry that cannot be read, gives an Info finding.
void report_unlisted_files(const std::filesystem::path& root, const assetmap::AssetMap& asset_map,
                           diagnostics::ValidationReport& report);

// The same for the objects of the asset map's folder in the listing, in key order: the entries
// are the keys "folder/name" whose name holds no further "/"; deeper keys (subfolders) and a
// folder marker ending in "/" are skipped, as subdirectories are.
void report_unlisted_objects(const package::S3Objects& objects, const assetmap::AssetMap& asset_map,
                             diagnostics::ValidationReport& report);

}  // namespace pelvane::validation
