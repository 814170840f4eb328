// Thin glue from the package model to the digest phase.
#include "core/validation/digest_input.hpp"

#include "core/validation/asset_paths.hpp"

namespace pelvane::validation {

DigestPhaseInput digest_input(const package::Pelvane& package) {
    DigestPhaseInput input;
    for (const auto& [id, pkl] : package.packing_lists) append_pkl_assets(pkl, input.assets);
    input.paths =
        build_asset_path_map(package.root_path, package.asset_map, package::sanitize_asset_path);
    input.local_files = !package.root_path.empty();
    return input;
}

}  // namespace pelvane::validation
