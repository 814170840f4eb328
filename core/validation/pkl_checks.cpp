// Packing lists against the asset map.
#include "core/validation/pkl_checks.hpp"

#include <set>

#include "core/validation/package_references.hpp"

namespace pelvane::validation {

std::vector<FileValidationError> check_packing_lists(const package::Package& package) {
    const auto asset_ids = asset_map_ids(package.asset_map);
    std::set<types::ImfUuid> declared_pkls;
    for (const auto& asset : package.asset_map.asset_list.assets) {
        // An asset counts as a declared PKL only when its packing-list flag compares equal to
        // true. An absent or false flag leaves it out.
        if (asset.packing_list == true) declared_pkls.insert(asset.id);
    }

    std::vector<FileValidationError> out;
    // Raised once for the whole package. The loop below still checks each parsed PKL, so every one
    // of them then also gets PklNotDeclared.
    if (declared_pkls.empty()) out.push_back({FileValidationError::NoPackingList{}});
    for (const auto& [key, pkl] : package.packing_lists) {
        const std::string pkl_id = types::to_string(pkl.id);
        if (const auto* other = std::get_if<assetmap::PklNamespace::Other>(&pkl.namespace_.value)) {
            out.push_back({FileValidationError::PklUnknownNamespace{pkl_id, other->uri}});
        }
        // The PKL's own Id must be an asset-map entry flagged as a packing list. A PKL listed only
        // as a plain asset is still undeclared.
        if (!declared_pkls.contains(pkl.id)) {
            out.push_back({FileValidationError::PklNotDeclared{pkl_id}});
        }
        std::set<types::ImfUuid> seen;
        for (const auto& asset : pkl.asset_list.assets) {
            const std::string asset_id = types::to_string(asset.id);
            // `seen` is reset for each PKL, so an asset in two PKLs is no duplicate. Each repeat
            // after the first gives its own finding, so three copies give two.
            if (!seen.insert(asset.id).second) {
                out.push_back({FileValidationError::DuplicateAssetUuid{asset_id, pkl_id}});
            }
            // Checked for every copy, so a duplicated asset missing from the asset map is reported
            // once per occurrence.
            if (!asset_ids.contains(asset.id)) {
                out.push_back(
                    {FileValidationError::NotInAssetMap{asset_id, asset.original_file_name}});
            }
        }
    }
    return out;
}

}  // namespace pelvane::validation
