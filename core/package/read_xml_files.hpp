// Collection of a package's XML files from any storage back end into a path-to-text map.
#pragma once

#include <expected>
#include <map>
#include <string>

#include "core/storage/storage.hpp"

namespace pelvane::package {

// Keyed by entry path; ordered so that everything drawn from it is the same from run to run.
using XmlFiles = std::map<std::string, std::string>;

// Lists `uri` and reads every listed regular file or object whose name ends in ".xml" (any
// case). A file that cannot be read is left out with a warning on standard error.
std::expected<XmlFiles, storage::StorageError> read_xml_files(const storage::StorageUri& uri,
                                                              storage::Storage& storage);

}  // namespace pelvane::package
