// Input resolution: the command line's location argument to the package's XML texts.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/package/error_chain.hpp"
#include "core/package/imf_error.hpp"
#include "core/package/read_xml_files.hpp"
#include "core/package/s3_objects.hpp"
#include "core/storage/aws_config.hpp"
#include "core/storage/s3_client.hpp"

namespace pelvane::package {

// What a package's input gives the checks: its XML texts and, for S3 input, its objects.
struct PackageInput {
    XmlFiles files;
    std::optional<S3Objects> objects;
};

// A local directory (or "file" URL) is collected on the calling thread; an "s3://bucket/prefix"
// location through the standard AWS configuration read from `env`.
std::expected<PackageInput, ErrorChain> read_package_input(std::string_view argument,
                                                           const storage::Environment& env);
// The same with the process environment.
std::expected<PackageInput, ErrorChain> read_package_input(std::string_view argument);

// The XML texts alone.
std::expected<XmlFiles, ErrorChain> read_input(std::string_view argument,
                                               const storage::Environment& env);
std::expected<XmlFiles, ErrorChain> read_input(std::string_view argument);

// The listing prefix of an "s3://bucket/key" location: the key taken as a folder, so "pkg"
// becomes "pkg/" and never lists a sibling such as "pkg-old/"; the empty key (the whole bucket)
// and a key ending in "/" stay as they are.
std::string folder_prefix(std::string key);

// The listing prefix of the location's key: its folder_prefix, or, for a key whose last
// component is the asset map ("pkg/ASSETMAP.xml", any case), the asset map's folder ("pkg/").
std::string listing_prefix(std::string key);

// Collects every XML object under `prefix` in `bucket` on a worker thread and waits for it,
// keeping the listing; when `prefix` does not cover the folder of the asset map found (a prefix
// that names the asset map itself), that folder is listed too.
std::expected<PackageInput, ImfError> read_s3(const std::string& bucket, const std::string& prefix,
                                              storage::S3Client client);

}  // namespace pelvane::package
