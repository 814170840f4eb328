// Keys of a package's objects: chunk paths under the asset map's folder, and the folder's own
// entries.
#include "core/package/s3_objects.hpp"

#include "core/storage/object_source.hpp"

#include <algorithm>

namespace pelvane::package {

std::string S3Objects::location(std::string_view key) const {
    std::string text = "s3://" + bucket + "/";
    text += key;
    return text;
}

// With no folder, no "/" is added, so keys at the top of the bucket never start with "/".
std::string S3Objects::key_in_folder(std::string_view name) const {
    std::string key = folder_key;
    if (!key.empty()) key += '/';
    key += name;
    return key;
}

std::optional<std::string> S3Objects::key_of(std::string_view chunk_path) const {
    return storage::object_key_of(folder_key, chunk_path);
}

// With folder "pkg", the key must be longer than the folder and have '/' right after it. This
// rejects "pkg" and "pkgx/video.mxf"; "pkg/video.mxf" yields "video.mxf".
std::optional<std::string_view> S3Objects::folder_entry(std::string_view key) const {
    if (!folder_key.empty()) {
        if (key.size() <= folder_key.size() || !key.starts_with(folder_key) ||
            key[folder_key.size()] != '/') {
            return std::nullopt;
        }
        key.remove_prefix(folder_key.size() + 1);
    }
    // An empty rest ("pkg/", a folder marker) or one holding '/' (a subfolder, or "pkg//video.mxf"
    // leaving "/video.mxf") is no entry. The view returned points into the caller's key.
    if (key.empty() || key.find('/') != std::string_view::npos) return std::nullopt;
    return key;
}

}  // namespace pelvane::package
