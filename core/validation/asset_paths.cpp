// Asset path map and PKL asset records drawn from the package model.
#include "core/validation/asset_paths.hpp"

#include <string>
#include <unordered_set>

#include "core/storage/object_source.hpp"

namespace pelvane::validation {

AssetPathMap asset_path_map(const package::Package& package) {
    AssetPathMap paths;
    for (const auto& [id, path] : package.asset_paths) paths.emplace(types::to_string(id), path);
    return paths;
}

ObjectAssetPaths object_asset_paths(const package::Package& package,
                                    const package::S3Objects& objects) {
    ObjectAssetPaths out;
    for (const auto& [asset_id, path] : package.asset_paths) {
        const std::string id = types::to_string(asset_id);
        auto key = objects.key_of(path.native());
        if (!key) {
            // A chunk path that names a folder ("x/", "x/.", ".") has no object: it is named by
            // its joined path and, with no key, is missing.
            out.paths.insert_or_assign(
                id, std::filesystem::path(objects.location(
                        storage::join_components(objects.folder_key, path.native()))));
            continue;
        }
        out.paths.insert_or_assign(id, std::filesystem::path(objects.location(*key)));
        out.keys.insert_or_assign(id, std::move(*key));
    }
    return out;
}

void append_pkl_assets(const assetmap::PackingList& pkl, std::vector<PklAssetEntry>& out) {
    std::unordered_set<types::ImfUuid> seen;
    for (const assetmap::PklAsset& asset : pkl.asset_list.assets) {
        if (!seen.insert(asset.id).second) continue;
        out.push_back(PklAssetEntry{
            types::to_string(asset.id), asset.original_file_name, asset.size,
            asset.hash.algorithm == assetmap::HashAlgorithm::Sha256 ? DigestAlgorithm::Sha256
                                                                    : DigestAlgorithm::Sha1,
            asset.hash.bytes});
    }
}

std::vector<PklAssetEntry> pkl_asset_entries(const package::Package& package) {
    // An asset of the asset map whose every chunk path was refused (".." or a leading "/", a
    // link to a file outside the package) has its one finding, PathTraversal, from the loader:
    // it is in the asset map, and it has no file to examine or hash.
    std::unordered_set<std::string> refused;
    for (const auto& asset : package.asset_map.asset_list.assets) {
        if (!asset.chunk_list.chunks.empty() && !package.asset_paths.contains(asset.id))
            refused.insert(types::to_string(asset.id));
    }
    std::vector<PklAssetEntry> entries;
    for (const auto& [id, pkl] : package.packing_lists) append_pkl_assets(pkl, entries);
    if (refused.empty()) return entries;
    std::erase_if(entries,
                  [&](const PklAssetEntry& entry) { return refused.contains(entry.asset_id); });
    return entries;
}

}  // namespace pelvane::validation
