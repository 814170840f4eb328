// Input resolution: the command line's location argument to the package's XML texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/package/error_chain.hpp"
#include "core/package/imf_error.hpp"
#include "core/package/read_xml_files.hpp"
#include "core/storage/aws_config.hpp"
#include "core/storage/s3_client.hpp"

namespace pelvane::package {

// A local directory (or "file" URL) is collected on the calling thread; an "s3://bucket/prefix"
// location through the standard AWS configuration read from `env`.
std::expected<XmlFiles, ErrorChain> read_input(std::string_view argument,
                                               const storage::Environment& env);
// The same with the process environment.
std::expected<XmlFiles, ErrorChain> read_input(std::string_view argument);

// The listing prefix of an "s3://bucket/key" location: the key taken as a folder, so "pkg"
// becomes "pkg/" and never lists a sibling such as "pkg-old/"; the empty key (the whole bucket)
// and a key ending in "/" stay as they are.
std::string folder_prefix(std::string key);

// Collects every XML object under `prefix` in `bucket` on a worker thread and waits for it.
std::expected<XmlFiles, ImfError> read_s3(const std::string& bucket, const std::string& prefix,
                                          storage::S3Client client);

}  // namespace pelvane::package
