// Where each asset's file lies, and the package documents flattened into the records the file
// manifest and the digest phase read.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/assetmap/asset_map.hpp"
#include "core/assetmap/packing_list.hpp"
#include "core/validation/file_manifest.hpp"

namespace pelvane::validation {

// The path of a chunk inside the package root, or nothing when the chunk path is refused.
using ChunkPathSanitizer = std::function<std::optional<std::filesystem::path>(
    const std::filesystem::path& root, std::string_view chunk_path)>;

// One entry per asset-map asset with chunks, from its first chunk; a later asset with the same
// id replaces an earlier one. With a root (a local package) the path goes through `sanitize`;
// without one (object-store input) it is the chunk path as written, unless it begins with "/"
// or has a ".." component.
AssetPathMap build_asset_path_map(const std::filesystem::path& root,
                                  const assetmap::AssetMap& asset_map,
                                  const ChunkPathSanitizer& sanitize);

// Appends the PKL's assets in document order.
void append_pkl_assets(const assetmap::PackingList& pkl, std::vector<PklAssetEntry>& out);

}  // namespace pelvane::validation
