// Sidecar composition map checks (ST 2067-9): signer and signature together, unique sidecar
// assets present in the asset map and not used as track files, and known, unique CPL Ids.
#pragma once

#include "core/diagnostics/report.hpp"
#include "core/package/package.hpp"

namespace pelvane::validation {

// Every finding is an Error of category Reference with the SCM's Id as context scm_id.
void check_sidecar_composition_maps(const package::Package& package,
                                    diagnostics::ValidationReport& report);

}  // namespace pelvane::validation
