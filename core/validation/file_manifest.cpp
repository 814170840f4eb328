// Presence and size of every PKL asset's file; the manifest never opens a file.
#include "core/validation/file_manifest.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace pelvane::validation {

std::vector<FileValidationError> validate_file_manifest(std::span<const PklAssetEntry> assets,
                                                        const AssetPathMap& paths) {
    std::vector<FileValidationError> out;
    for (const PklAssetEntry& asset : assets) {
        const auto found = paths.find(asset.asset_id);
        if (found == paths.end()) {
            out.push_back(
                {FileValidationError::NotInAssetMap{asset.asset_id, asset.original_file_name}});
            continue;
        }
        const std::filesystem::path& path = found->second;
        struct stat info {};
        // stat follows symbolic links; a directory is examined like any file.
        if (::stat(path.c_str(), &info) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                out.push_back({FileValidationError::MissingFile{asset.asset_id, path}});
            } else {
                out.push_back({FileValidationError::Io{
                    asset.asset_id, path,
                    fmt::format("Cannot access file: {}",
                                std::error_code(error, std::generic_category()).message())}});
            }
            continue;
        }
        const auto actual = static_cast<std::uint64_t>(info.st_size);
        if (actual != asset.size) {
            out.push_back(
                {FileValidationError::SizeMismatch{asset.asset_id, path, asset.size, actual}});
        }
    }
    return out;
}

}  // namespace pelvane::validation
