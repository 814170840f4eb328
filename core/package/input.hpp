// Input resolution: the command line's location argument to the package's XML texts.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/package/document_reader.hpp"
#include "core/package/error_chain.hpp"
#include "core/package/imf_error.hpp"
#include "core/package/package.hpp"
#include "core/package/s3_objects.hpp"
#include "core/storage/aws_config.hpp"
#include "core/storage/s3_client.hpp"

namespace pelvane::package {

// A package's input: where its documents are read, and for S3 input the objects the checks see.
struct PackageInput {
    // Local input: the package's folder, canonical, and its own entries (no subfolder's).
    std::filesystem::path root;
    std::vector<storage::Entry> entries;
    // S3 input: the bucket, the package's folder, every object listed below it and the client.
    std::optional<S3Objects> objects;

    // The reader of the package's documents. For S3 input it borrows the listing of `objects`,
    // which must stay where it is while the reader lives.
    std::expected<std::unique_ptr<DocumentReader>, ImfError> documents() const;
};

// A local directory (or "file" URL) is listed on the calling thread; for `validate`, a path that
// names the asset map file itself stands for its directory. An "s3://bucket/prefix" location is
// listed through the standard AWS configuration read from `env`; its prefix is the package's
// folder (or, when it names the asset map, the asset map's folder). Nothing is read yet.
std::expected<PackageInput, ErrorChain> read_package_input(std::string_view argument,
                                                           const storage::Environment& env);
// The same with the process environment.
std::expected<PackageInput, ErrorChain> read_package_input(std::string_view argument);

// The package model of an input, its documents read where the asset map puts them.
std::expected<Package, ImfError> parse_package(const PackageInput& input);

// The listing prefix of an "s3://bucket/key" location: the key taken as a folder, so "pkg"
// becomes "pkg/" and never lists a sibling such as "pkg-old/"; the empty key (the whole bucket)
// and a key ending in "/" stay as they are.
std::string folder_prefix(std::string key);

// The listing prefix of the location's key: its folder_prefix, or, for a key whose last
// component is the asset map ("pkg/ASSETMAP.xml", any case), the asset map's folder ("pkg/").
std::string listing_prefix(std::string key);

// Lists every object under `prefix` in `bucket` on a worker thread and waits for it; the
// package's folder is the prefix without its last "/".
std::expected<PackageInput, ImfError> read_s3(const std::string& bucket, const std::string& prefix,
                                              storage::S3Client client);

}  // namespace pelvane::package
