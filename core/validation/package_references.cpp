// Asset-map Ids and the track files the compositions reference.
#include "core/validation/package_references.hpp"

namespace pelvane::validation {

std::set<types::ImfUuid> asset_map_ids(const assetmap::AssetMap& asset_map) {
    std::set<types::ImfUuid> ids;
    for (const auto& asset : asset_map.asset_list.assets) ids.insert(asset.id);
    return ids;
}

std::set<types::ImfUuid> referenced_track_file_ids(const package::Package& package) {
    std::set<types::ImfUuid> ids;
    for (const auto& [key, cpl] : package.composition_playlists) {
        for (const auto& segment : cpl.segment_list.segment) {
            for (const auto& typed : segment.sequence_list.all_sequences_typed()) {
                for (const auto& resource : typed.sequence.resource_list().resource) {
                    if (resource.track_file_id) ids.insert(*resource.track_file_id);
                }
            }
        }
    }
    return ids;
}

}  // namespace pelvane::validation
