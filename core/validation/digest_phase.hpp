// The digest phase: every locatable PKL asset that passed the file manifest is hashed in
// parallel, smallest first, and compared with its PKL digest; a document the package read is
// compared from the digests of the bytes read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/package/document_digests.hpp"
#include "core/package/s3_objects.hpp"
#include "core/storage/object_source.hpp"
#include "core/storage/read_version.hpp"
#include "core/validation/file_hasher.hpp"
#include "core/validation/file_manifest.hpp"
#include "core/validation/file_validation_error.hpp"
#include "core/validation/hash_progress.hpp"

namespace pelvane::validation {

// Upper bound on hashing threads whatever the permit count, as a blocking pool would have.
inline constexpr std::size_t kMaxHashThreads = 512;

struct DigestPhaseInput {
    // Every asset of every PKL: PKLs in the package model's order, assets in document order.
    std::vector<PklAssetEntry> assets;
    AssetPathMap paths;
    // Local files: each asset's path as the package names it, links not resolved; after hashing
    // it must still name the file read through `paths`. An asset without one is checked at
    // `paths` only.
    AssetPathMap own_paths;
    // Local files: the package's folder, below which `paths` and `own_paths` are looked up.
    std::filesystem::path root;
    // False for object-store input: its chunk paths name no local file of the package.
    bool local_files = true;
    // For object-store input: where the objects are read, and each asset's object key; an
    // asset without a key stays unverified. Without a source nothing is read.
    std::shared_ptr<const storage::ObjectSource> objects;
    std::map<std::string, std::string, std::less<>> object_keys;
    ObjectReadPlan read_plan;
    // For object-store input with its listing: the listed size of each asset's object that was
    // listed. The manifest then runs on it first, as on local files, and an object that was
    // listed but is missing when read is a read failure.
    std::optional<package::ObjectListing> listed;
    // The version of each track file that the MXF header checks read, by asset id text: the
    // digest verifies that version or reports the change.
    storage::ReadVersions header_versions;
    // The ranges the header checks read of each track file, whose bytes the digest must find
    // again, and the track files they were to read and could not, which are never verified.
    std::map<std::string, storage::RangeDigests, std::less<>> header_ranges;
    std::set<std::string, std::less<>> header_unread;
    // The asset ids the structure pass's manifest reported: a file missing at the digest that
    // it did not report was there for the checks.
    std::set<std::string, std::less<>> checks_reported;
    // The documents the package read, by asset id text: verified from the digests of the bytes
    // their checks read, never read again.
    std::map<std::string, package::DocumentDigests, std::less<>> checked_documents;
};

struct DigestPhaseResult {
    // The manifest's values first, then the digest failures in start (ascending size) order.
    std::vector<FileValidationError> errors;
    // Assets of object-store input whose digests were not verified.
    std::size_t unverified_remote_assets = 0;
    // The objects were read from an object store, where no file manifest ran before: a missing
    // object is this phase's own finding.
    bool read_objects = false;
    // As the input gave it.
    std::set<std::string, std::less<>> checks_reported;
};

// Runs the manifest, then hashes with at most `concurrency` files at a time (0 counts as 1).
// Every problem of a file, a failed hashing task included, is a value of the result. Running
// out of memory in any of the phase's threads throws std::bad_alloc (or std::length_error)
// here, on the calling thread, once every thread of the phase has ended.
DigestPhaseResult validate_file_hashes_parallel(const DigestPhaseInput& input,
                                                HashProgressTracker& tracker,
                                                std::uint64_t concurrency);

}  // namespace pelvane::validation
