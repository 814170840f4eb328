// Files in the package directory, or objects in the package's folder on S3, that the asset map
// does not list.
#pragma once

#include <filesystem>
#include <string>

#include "core/assetmap/asset_map.hpp"
#include "core/diagnostics/report.hpp"
#include "core/package/s3_objects.hpp"

namespace pelvane::validation {

// The names of the folder's entries read as the asset map and the volume index; empty when none
// was read.
struct ReadEntries {
    std::string asset_map;
    std::string volume_index;
};

// Lists `root` one level deep, names sorted bytewise so reports are the same from run to run.
// Subdirectories are skipped; a file whose name matches (ASCII case-insensitively) the last
// component of no chunk path of the asset map, nor ASSETMAP/VOLINDEX, gives a Warning. Of the
// names ASSETMAP.xml and VOLINDEX.xml in any case, only the entry `read` names is exempt (every
// one when none was read): another asset map beside the one read is a file the asset map does
// not list. A directory that cannot be listed, or an entry that cannot be read, gives an Info
// finding.
void report_unlisted_files(const std::filesystem::path& root, const assetmap::AssetMap& asset_map,
                           diagnostics::ValidationReport& report, const ReadEntries& read = {});

// The same for the objects of the asset map's folder in the listing, in key order: the entries
// are the keys "folder/name" whose name holds no further "/"; deeper keys (subfolders) and a
// folder marker ending in "/" are skipped, as subdirectories are.
void report_unlisted_objects(const package::S3Objects& objects, const assetmap::AssetMap& asset_map,
                             diagnostics::ValidationReport& report, const ReadEntries& read = {});

}  // namespace pelvane::validation
