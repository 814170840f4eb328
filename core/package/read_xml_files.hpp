// Collection of a package's XML files from any storage back end into a path-to-text map.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "core/storage/storage.hpp"

namespace pelvane::package {

// The package's XML texts keyed by entry path; ordered so that everything drawn from it is the
// same from run to run. Beside them, the listed XML entries that could not be read, each with
// why, so that the loader can name a declared document it did not get.
class XmlFiles : public std::map<std::string, std::string> {
  public:
    using std::map<std::string, std::string>::map;

    std::map<std::string, std::string> unreadable;  // entry path to the reason
};

// Lists `uri` and reads every listed regular file or object whose name ends in ".xml" (any
// case), as many at once as the back end allows; the result and the warnings are in listing
// order all the same. A file that cannot be read (or is larger than the XML document limit)
// is left out with a warning on standard error and recorded in `unreadable`; so is an entry
// with such a name that is not a regular file, without the warning.
std::expected<XmlFiles, storage::StorageError> read_xml_files(const storage::StorageUri& uri,
                                                              storage::Storage& storage);

// The XML texts of a location with every entry its listing gave, for the checks that look at
// more than the documents.
struct XmlCollection {
    XmlFiles files;
    std::vector<storage::Entry> entries;
};

// read_xml_files, keeping the listing.
std::expected<XmlCollection, storage::StorageError> collect_xml_files(
    const storage::StorageUri& uri, storage::Storage& storage);

}  // namespace pelvane::package
