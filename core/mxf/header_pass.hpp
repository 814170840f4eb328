// validate_mxf_headers: the track-file part of the package structure pass. For every MXF asset
// of the packing lists that has a file, the partition checks, then the RegXML checks,
// then the strict header parse, each stage opening the file anew; every problem is a finding.
//   mxf_checks::validate_mxf_headers(package, report);
#pragma once

#include <filesystem>

#include "core/diagnostics/report.hpp"
#include "core/package/package.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::mxf_checks {

void validate_mxf_headers(const package::Package& package, diagnostics::ValidationReport& report);

// The stages for one asset's file, findings filed in stage order with the "asset_uuid" context.
void validate_mxf_file(const types::ImfUuid& asset_id, const std::filesystem::path& path,
                       diagnostics::ValidationReport& report);

}  // namespace pelvane::mxf_checks
