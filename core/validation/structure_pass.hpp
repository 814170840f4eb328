// The package structure pass: every cross-reference of a loaded package checked, and the filling
// of CPL file names and titles into finding locations.
#pragma once

#include "core/constraints/cpl_validator_config.hpp"
#include "core/diagnostics/issue.hpp"
#include "core/diagnostics/report.hpp"
#include "core/storage/read_version.hpp"
#include "core/types/uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pelvane::package {
struct Package;
struct S3Objects;
}  // namespace pelvane::package

namespace pelvane::validation {

using constraints::CplValidatorConfig;

// Step 1 of the pass: a new report holding copies of the volume-index findings, then of the other
// parse-stage findings, in stored order.
diagnostics::ValidationReport structure_report_from_parse_stage(
    std::span<const diagnostics::ValidationIssue> volindex_issues,
    std::span<const diagnostics::ValidationIssue> parse_issues);

// One CPL of the package as location filling needs it.
struct CplLocationSource {
    types::ImfUuid key;  // the asset-map Id the CPL is filed under
    std::optional<std::filesystem::path> asset_path;
    std::string title;  // ContentTitle as LanguageString prints it
};

// Fills cpl_filename and cpl_title (where absent) of every critical, error, warning and info
// finding whose cpl_id is one of the keys; suppressed findings are left alone.
void enrich_cpl_locations(std::span<const CplLocationSource> cpls,
                          diagnostics::ValidationReport& report);

// The structure pass over a loaded package, in this order: the parse-stage findings, the
// packing-list checks, the file manifest, per CPL its asset references and constraint
// validators, the sidecar composition maps, unreferenced assets, cross-PKL consistency, the MXF
// header checks and unlisted files. The manifest, the MXF checks and the unlisted-file scan are
// the storage checks: they look at where the package lies, its root directory, or for S3 input
// `objects` (its listing and its store), and run unless `skip_disk_checks`. A package with
// neither a root nor objects has nothing for them to look at. Never fails. With `handed_on`,
// what the storage checks saw is put there, for the digest phase to verify what they checked.
struct StorageHandOff {
    // What the MXF header checks read of each track file, and which they could not read.
    storage::HeaderReads header_reads;
    // The asset ids the file manifest reported (missing, not a regular file, unreadable, size).
    std::set<std::string, std::less<>> manifest_reported;
    // Whether the storage checks ran at all.
    bool ran = false;
};
diagnostics::ValidationReport validate_package_structure_with_cpl_validator(
    const package::Package& package, const package::S3Objects* objects,
    const CplValidatorConfig& config, bool skip_disk_checks, StorageHandOff* handed_on = nullptr);
// The same for a local package.
diagnostics::ValidationReport validate_package_structure_with_cpl_validator(
    const package::Package& package, const CplValidatorConfig& config, bool skip_disk_checks);

// Location filling with the package's CPL map, asset paths and titles.
void enrich_cpl_locations(const package::Package& package, diagnostics::ValidationReport& report);

}  // namespace pelvane::validation
