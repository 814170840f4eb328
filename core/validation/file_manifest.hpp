// The file manifest: every PKL asset compared with its file on disk, or with its object in a
// store's listing (presence and size). Its inputs are plain records, so the package model only
// has to flatten its PKLs into them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/package/s3_objects.hpp"
#include "core/storage/package_folder.hpp"
#include "core/validation/digest_algorithm.hpp"
#include "core/validation/file_validation_error.hpp"

namespace pelvane::validation {

// One asset of one PKL, as the manifest and the digest phase need it.
struct PklAssetEntry {
    std::string asset_id;  // lower-case hyphenated UUID text
    std::optional<std::string> original_file_name;
    std::uint64_t size = 0;
    DigestAlgorithm algorithm = DigestAlgorithm::Sha1;
    std::vector<std::uint8_t> digest;  // decoded from the PKL's Base64
};

// Asset-map asset id text to the file path of the asset's first chunk.
using AssetPathMap = std::map<std::string, std::filesystem::path>;

// Asset-map asset id text to the object key of the asset's first chunk (object-store input).
using AssetKeyMap = std::map<std::string, std::string, std::less<>>;

// `assets` in PKL order, each PKL's assets in document order, each file looked up below
// `folder` where it lies there. Never fails: file-system errors become MissingFile or Io values.
std::vector<FileValidationError> validate_file_manifest(
    std::span<const PklAssetEntry> assets, const AssetPathMap& paths,
    const storage::PackageFolder& folder = storage::PackageFolder());

// The same for objects, from the listing alone: an asset whose key was not listed is a
// MissingFile at its path (the object's "s3://" location), one listed with another size a
// SizeMismatch. Nothing is requested from the store.
std::vector<FileValidationError> validate_file_manifest(std::span<const PklAssetEntry> assets,
                                                        const AssetPathMap& paths,
                                                        const AssetKeyMap& keys,
                                                        const package::ObjectListing& listing);

}  // namespace pelvane::validation
