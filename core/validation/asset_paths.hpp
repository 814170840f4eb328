// The package documents flattened into the records the file manifest and the digest phase read:
// the asset path map and every PKL asset.
#pragma once

#include <vector>

#include "core/assetmap/packing_list.hpp"
#include "core/package/package.hpp"
#include "core/package/s3_objects.hpp"
#include "core/validation/file_manifest.hpp"

namespace pelvane::validation {

// The package model's one asset path map, keyed by id text.
AssetPathMap asset_path_map(const package::Package& package);

// Each asset's object for S3 input, from the same asset path map: the "s3://" location that
// findings name it by, and its key under the asset map's folder. An asset whose path gives no
// key has neither.
struct ObjectAssetPaths {
    AssetPathMap paths;
    AssetKeyMap keys;
};
ObjectAssetPaths object_asset_paths(const package::Package& package,
                                    const package::S3Objects& objects);

// Appends the PKL's assets in document order, each Id once: a repeated Id is the packing-list
// checks' to report, and its first declaration is the one whose file is checked.
void append_pkl_assets(const assetmap::PackingList& pkl, std::vector<PklAssetEntry>& out);

// Every asset of every PKL: PKLs in the model's order, assets in document order.
std::vector<PklAssetEntry> pkl_asset_entries(const package::Package& package);

}  // namespace pelvane::validation
