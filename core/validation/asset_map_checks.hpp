// Asset-map checks of the structure pass: its root namespace is one of the published ones.
#pragma once

#include <vector>

#include "core/package/package.hpp"
#include "core/validation/file_validation_error.hpp"

namespace pelvane::validation {

// AssetMapUnknownNamespace when the asset map's namespace is not a known one (including an
// asset map that declares none); nothing otherwise.
std::vector<FileValidationError> check_asset_map(const package::Package& package);

}  // namespace pelvane::validation
