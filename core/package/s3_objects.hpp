// The objects of a package read from S3 as the storage checks see them: the package's folder,
// the listing's keys and sizes, and the client that reads the objects.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/s3_client.hpp"

namespace pelvane::package {

// Every key listed, to its size.
using ObjectListing = std::map<std::string, std::uint64_t, std::less<>>;

struct S3Objects {
    std::string bucket;
    // The package's folder: the location's key prefix without its last "/"; empty at the top of
    // the bucket.
    std::string folder_key;
    // Every object listed under the folder, at every depth.
    ObjectListing listing;
    storage::S3Client client;

    // "s3://bucket/key", the way findings name an object.
    std::string location(std::string_view key) const;
    // The key of an object of the folder: "folder/name", or "name" at the top of the bucket.
    std::string key_in_folder(std::string_view name) const;
    // The key of a chunk path under the folder, its components joined with "/" (empty and "."
    // components dropped); none for a path that begins with "/", has a ".." component or names
    // a folder (empty, ending in "/" or in a "." component).
    std::optional<std::string> key_of(std::string_view chunk_path) const;
    // The name of `key` as an entry of the folder; none for a key outside the folder, one in a
    // subfolder and a folder marker ("folder/sub/").
    std::optional<std::string_view> folder_entry(std::string_view key) const;
};

}  // namespace pelvane::package
