// Presence and size of every PKL asset's file; the manifest never opens a file.
#include "core/validation/file_manifest.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace pelvane::validation {
namespace {

// The manifest's walk: `examine` says what is wrong with one asset's file, if anything.
template <typename Examine>
std::vector<FileValidationError> manifest(std::span<const PklAssetEntry> assets,
                                          const AssetPathMap& paths, Examine examine) {
    std::vector<FileValidationError> out;
    for (const PklAssetEntry& asset : assets) {
        const auto found = paths.find(asset.asset_id);
        if (found == paths.end()) {
            out.push_back(
                {FileValidationError::NotInAssetMap{asset.asset_id, asset.original_file_name}});
            continue;
        }
        if (auto problem = examine(asset, found->second)) out.push_back(std::move(*problem));
    }
    return out;
}

std::optional<FileValidationError> examine_file(const storage::PackageFolder& folder,
                                                const PklAssetEntry& asset,
                                                const std::filesystem::path& path) {
    // A chunk path that names a folder ("x/", "x/.") is kept with a trailing separator: no file
    // of its own, whatever lies at the joined path.
    if (const std::string& text = path.native(); !text.empty() && text.back() == '/') {
        std::string joined = text;
        while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
        return {{FileValidationError::MissingFile{asset.asset_id, std::filesystem::path(joined)}}};
    }
    // stat follows symbolic links; a directory is no asset's file.
    const auto status = folder.stat(path.native());
    if (!status) {
        const int error = status.error();
        // A path through a file, a dangling link, a link loop and a name too long for the
        // system name nothing, as on an object store.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG)
            return {{FileValidationError::MissingFile{asset.asset_id, path}}};
        return {{FileValidationError::Io{
            asset.asset_id, path,
            fmt::format("Cannot access file: {}",
                        std::error_code(error, std::generic_category()).message())}}};
    }
    if (S_ISDIR(status->st_mode)) return {{FileValidationError::MissingFile{asset.asset_id, path}}};
    const auto actual = static_cast<std::uint64_t>(status->st_size);
    if (actual == asset.size) return std::nullopt;
    return {{FileValidationError::SizeMismatch{asset.asset_id, path, asset.size, actual}}};
}

}  // namespace

std::vector<FileValidationError> validate_file_manifest(std::span<const PklAssetEntry> assets,
                                                        const AssetPathMap& paths,
                                                        const storage::PackageFolder& folder) {
    return manifest(assets, paths,
                    [&](const PklAssetEntry& asset, const std::filesystem::path& path) {
                        return examine_file(folder, asset, path);
                    });
}

std::vector<FileValidationError> validate_file_manifest(std::span<const PklAssetEntry> assets,
                                                        const AssetPathMap& paths,
                                                        const AssetKeyMap& keys,
                                                        const package::ObjectListing& listing) {
    const auto examine_object =
        [&](const PklAssetEntry& asset,
            const std::filesystem::path& path) -> std::optional<FileValidationError> {
        const auto key = keys.find(asset.asset_id);
        const auto listed = key == keys.end() ? listing.end() : listing.find(key->second);
        if (listed == listing.end()) {
            return {{FileValidationError::MissingFile{asset.asset_id, path}}};
        }
        if (listed->second == asset.size) return std::nullopt;
        return {
            {FileValidationError::SizeMismatch{asset.asset_id, path, asset.size, listed->second}}};
    };
    return manifest(assets, paths, examine_object);
}

}  // namespace pelvane::validation
