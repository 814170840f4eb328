// Id sets that several checks of the structure pass build from the package model.
#pragma once

#include <set>

#include "core/package/package.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::validation {

// The Id of every asset of the asset map.
std::set<types::ImfUuid> asset_map_ids(const assetmap::AssetMap& asset_map);

// Every TrackFileId of a resource of a non-marker sequence of any segment of any CPL.
std::set<types::ImfUuid> referenced_track_file_ids(const package::Package& package);

}  // namespace pelvane::validation
