// The asset map against the namespaces it may carry.
#include "core/validation/asset_map_checks.hpp"

namespace pelvane::validation {

std::vector<FileValidationError> check_asset_map(const package::Package& package) {
    const auto& kind = package.asset_map.namespace_.value;
    const auto* other = std::get_if<assetmap::AssetMapNamespace::Other>(&kind);
    if (other == nullptr) return {};
    return {{FileValidationError::AssetMapUnknownNamespace{other->uri}}};
}

}  // namespace pelvane::validation
