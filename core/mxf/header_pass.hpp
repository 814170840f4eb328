// validate_mxf_headers: the track-file part of the package structure pass. For every MXF asset
// of the packing lists that has a file (or, for S3 input, an object), the partition checks,
// then the RegXML checks, then the strict header parse, all reading one opening of the file;
// every problem is a finding. It returns the version of each file it read, so that the digest
// can verify the bytes the header checks spoke of.
//   auto versions = mxf_checks::validate_mxf_headers(package, report);
//   mxf_checks::validate_mxf_headers(package, objects, bucket, folder_key, &listing, report);
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/diagnostics/report.hpp"
#include "core/mxf/header_set_budget.hpp"
#include "core/mxf/object_byte_source.hpp"
#include "core/package/package.hpp"
#include "core/package/s3_objects.hpp"
#include "core/storage/object_source.hpp"
#include "core/storage/package_folder.hpp"
#include "core/storage/read_version.hpp"
#include "core/types/uuid.hpp"
#include "mxf/stream.hpp"

namespace pelvane::mxf_checks {

// Objects read at once by the pass over S3 input.
inline constexpr std::size_t kParallelObjects = 8;

// The header metadata that the objects read at once hold together beside the one that holds the
// most, which holds what the pass over local files holds for its file; each set kept counts at
// its coded value and mxf::kSetCost bytes.
inline constexpr std::uint64_t kHeaderSetBudget = std::uint64_t{4} << 20;

// Each file read has its version (fstat of the pass's own open file once its read is done) and
// the ranges it read; a file that was to be read and was not is unread. A file gone since the
// manifest looked, a directory or a dangling link gets the finding of a file that cannot be
// opened, unless its asset is among the ids the manifest `reported`: that one is skipped.
storage::HeaderReads validate_mxf_headers(
    const package::Package& package, diagnostics::ValidationReport& report,
    const std::set<std::string, std::less<>>* reported = nullptr);

// The same for a package whose folder is `folder_key` in `bucket`, read through `objects`: each
// asset's object is its chunk path under the folder, and its findings name
// "s3://bucket/key" where a local file's name its path. With `listing` (key to size), an asset
// whose key is not listed is skipped, as a local asset without a file is, and every answer is
// checked against the listed size. Several objects are read at once; beside the one holding the
// most header metadata, they hold at most `set_budget` bytes of it together, an object waiting
// for room where it would need more. The findings come in the order of the local pass. A
// read that fails (after the client's own retries) draws what a local file that cannot be
// opened draws, with its reason. Each object read whole has its version (the entity tag and
// size of its last read) and the ranges it read; one whose read failed is unread.
storage::HeaderReads validate_mxf_headers(const package::Package& package,
                                          const storage::ObjectSource& objects,
                                          const std::string& bucket, const std::string& folder_key,
                                          const package::ObjectListing* listing,
                                          diagnostics::ValidationReport& report,
                                          std::uint64_t set_budget = kHeaderSetBudget);

// The stages for one asset's file, findings filed in stage order with the "asset_uuid" context;
// the file's version at the end of its read, when it could be opened, and into `ranges` the
// ranges read. The file is opened below `folder` where it lies there.
std::optional<storage::FileVersion> validate_mxf_file(
    const types::ImfUuid& asset_id, const std::filesystem::path& path,
    diagnostics::ValidationReport& report,
    const storage::PackageFolder& folder = storage::PackageFolder(),
    storage::RangeDigests* ranges = nullptr);

// The stages for one object, read in `windows`, its findings located at `location`, with the
// count of ranged reads they took. With `listed_size`, answers are checked against it; with
// `budget`, the header metadata the object holds is reserved from it.
struct ObjectFindings {
    std::vector<diagnostics::ValidationIssue> findings;
    std::size_t requests = 0;
    std::optional<storage::ObjectVersion> version{};  // of an object read whole
    storage::RangeDigests ranges{};                   // what its readers read
};
ObjectFindings mxf_object_findings(const types::ImfUuid& asset_id,
                                   const storage::ObjectSource& objects, const std::string& key,
                                   const std::filesystem::path& location,
                                   ObjectWindows windows = {},
                                   std::optional<std::uint64_t> listed_size = std::nullopt,
                                   HeaderSetBudget* budget = nullptr);

}  // namespace pelvane::mxf_checks
