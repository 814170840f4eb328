// Asset path map and PKL asset records.
#include "core/validation/asset_paths.hpp"

namespace pelvane::validation {
namespace {

bool usable_as_written(std::string_view chunk_path) {
    if (chunk_path.starts_with('/')) return false;
    for (const auto& component : std::filesystem::path(chunk_path)) {
        if (component == "..") return false;
    }
    return true;
}

}  // namespace

AssetPathMap build_asset_path_map(const std::filesystem::path& root,
                                  const assetmap::AssetMap& asset_map,
                                  const ChunkPathSanitizer& sanitize) {
    AssetPathMap paths;
    for (const assetmap::Asset& asset : asset_map.asset_list.assets) {
        const std::string id = cpl::to_string(asset.id);
        if (asset.chunk_list.chunks.empty()) continue;
        const std::string& chunk = asset.chunk_list.chunks.front().path;
        std::optional<std::filesystem::path> path;
        if (!root.empty()) {
            path = sanitize(root, chunk);
        } else if (usable_as_written(chunk)) {
            path = std::filesystem::path(chunk);
        }
        if (path) paths.insert_or_assign(id, std::move(*path));
    }
    return paths;
}

void append_pkl_assets(const assetmap::PackingList& pkl, std::vector<PklAssetEntry>& out) {
    for (const assetmap::PklAsset& asset : pkl.asset_list.assets) {
        out.push_back(PklAssetEntry{cpl::to_string(asset.id), asset.original_file_name, asset.size,
                                    asset.hash.algorithm == assetmap::HashAlgorithm::Sha256
                                        ? DigestAlgorithm::Sha256
                                        : DigestAlgorithm::Sha1,
                                    asset.hash.bytes});
    }
}

}  // namespace pelvane::validation
