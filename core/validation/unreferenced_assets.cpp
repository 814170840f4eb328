// Unreferenced asset-map assets.
#include "core/validation/unreferenced_assets.hpp"

#include <fmt/format.h>

#include <set>
#include <unordered_set>

#include "core/validation/package_references.hpp"

namespace pelvane::validation {

// Starts from the track file ids the package model references and adds the id of every sidecar
// asset of every SCM, then reports each distinct asset-map Id that none of the exemptions below
// covers.
void report_unreferenced_assets(const package::Package& package,
                                diagnostics::ValidationReport& report) {
    std::set<types::ImfUuid> referenced = referenced_track_file_ids(package);
    for (const auto& [key, scm] : package.sidecar_composition_maps) {
        for (const auto& sidecar : scm.sidecar_assets) referenced.insert(sidecar.id);
    }
    // The CPL texts are read again only when the model leaves an asset unreferenced.
    bool texts_read = false;
    // On its first miss this lambda re-reads each CPL through track_file_ids_of_any_sequence and
    // merges the result into `referenced`. Later misses are answered from the set alone, so the
    // CPLs are read at most once per call.
    auto referenced_by_a_cpl = [&](const types::ImfUuid& id) {
        if (referenced.contains(id)) return true;
        if (texts_read) return false;
        texts_read = true;
        for (const auto& [key, cpl] : package.composition_playlists) {
            referenced.merge(track_file_ids_of_any_sequence(cpl));
        }
        return referenced.contains(id);
    };
    // Package documents (the packing-list flag, or an Id keyed in the CPL, PKL, SCM or OPL maps)
    // are exempt. referenced_by_a_cpl comes last in the chain, so the CPL re-read runs only for an
    // asset every cheaper test has passed over.
    auto exempt = [&](const assetmap::Asset& asset) {
        return asset.packing_list == true || package.composition_playlists.contains(asset.id) ||
               package.packing_lists.contains(asset.id) ||
               package.sidecar_composition_maps.contains(asset.id) ||
               package.output_profile_lists.contains(asset.id) || referenced_by_a_cpl(asset.id);
    };
    // A repeated Id is one asset, its first listing; the repeat is reported by the loader.
    std::unordered_set<types::ImfUuid> listed;
    for (const auto& asset : package.asset_map.asset_list.assets) {
        // insert() reports false for an Id already seen, so a repeat is skipped before exempt() is
        // asked about it.
        if (!listed.insert(asset.id).second || exempt(asset)) continue;
        const auto& chunks = asset.chunk_list.chunks;
        // An asset with no chunks is named "(unknown)" in the message, since there is no path to
        // show.
        const std::string_view path =
            chunks.empty() ? std::string_view("(unknown)") : std::string_view(chunks.front().path);
        report.add(diagnostics::ValidationIssue::make(
            diagnostics::IssueSeverity::Info, diagnostics::Category::Structure,
            diagnostics::PelvaneCode::UnreferencedAsset,
            fmt::format("Asset '{}' ({}) is present in the AssetMap but not referenced by any CPL "
                        "Virtual Track and has no SCM declaration",
                        path, asset.id)));
    }
}

}  // namespace pelvane::validation
