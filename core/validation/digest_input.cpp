// Thin glue from the package model to the digest phase.
#include "core/validation/digest_input.hpp"

#include "core/validation/asset_paths.hpp"

namespace pelvane::validation {

DigestPhaseInput digest_input(const package::Pelvane& package) {
    DigestPhaseInput input;
    input.assets = pkl_asset_entries(package);
    input.paths = asset_path_map(package);
    input.local_files = !package.root_path.empty();
    return input;
}

}  // namespace pelvane::validation
