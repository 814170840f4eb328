// Packing-list checks of the structure pass: a PKL declared at all, known PKL namespaces, PKLs
// declared in the asset map, duplicate assets, and PKL assets the asset map lacks.
#pragma once

#include <vector>

#include "core/package/package.hpp"
#include "core/validation/file_validation_error.hpp"

namespace pelvane::validation {

// The values in check order: NoPackingList first, then per PKL (map order) its namespace, its
// declaration, and per asset (document order) DuplicateAssetUuid then NotInAssetMap.
std::vector<FileValidationError> check_packing_lists(const package::Package& package);

}  // namespace pelvane::validation
