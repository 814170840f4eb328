// Consistency of the assets that several packing lists (or one, twice) describe: the same digest
// and the same size everywhere.
#pragma once

#include "core/diagnostics/report.hpp"
#include "core/package/package.hpp"

namespace pelvane::validation {

// Only when the package holds two PKLs or more. Per asset Id (in Id order), every later record
// is compared with the first: a ChecksumMismatch, then a SizeMismatch, each an Error.
void check_cross_pkl_consistency(const package::Package& package,
                                 diagnostics::ValidationReport& report);

}  // namespace pelvane::validation
