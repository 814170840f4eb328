// Where the package loader reads a package's documents: its folder on disk, its folder in an
// object store, or texts already in memory.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/package/s3_objects.hpp"
#include "core/storage/storage.hpp"

namespace pelvane::package {

// The documents read so far keyed by their location (a local path, or "s3://bucket/key");
// ordered so that everything drawn from it is the same from run to run. Beside them, the
// documents that could not be had, each with why, so that the loader can name them.
class XmlFiles : public std::map<std::string, std::string> {
  public:
    using std::map<std::string, std::string>::map;

    std::map<std::string, std::string> unreadable;  // location to the reason
    // Documents read whose file moved under the read: their text is of no one version.
    std::set<std::string> moved;
};

// The reason given for a document that is not where its package says.
inline constexpr std::string_view kFileNotFound = "file not found";

class DocumentReader {
  public:
    virtual ~DocumentReader() = default;
    // Local input: the package's folder, canonical; empty for any other input.
    virtual std::filesystem::path root() const { return {}; }
    // Object-store input: "s3://bucket/folder" ("s3://bucket" at the top of the bucket); empty
    // for any other input.
    virtual std::string object_location() const { return {}; }
    // The folder's own location, to which chunk paths are joined where neither of the two
    // above is given (texts in memory under relative keys).
    virtual std::string folder_location() const { return {}; }
    // The locations of the folder's own entries (none of a subfolder) whose name equals `name`
    // after full Unicode lower-casing of both, in byte order.
    virtual std::vector<std::string> folder_entries(std::string_view name) const = 0;
    // Reads the documents at `locations` into `files`: each one's text, or in `files.unreadable`
    // why not ("file not found" for one that is absent). A location already in either is not
    // read again. Several are read at once where the storage allows; the warnings for failed
    // reads come in the order given all the same.
    virtual void read(std::span<const std::string> locations, XmlFiles& files) = 0;
    // The same for locations that folder_entries gave, which the folder's listing names: there
    // an entry that is a directory is "not a regular file", where a chunk path naming a
    // directory names no file at all.
    virtual void read_entries(std::span<const std::string> locations, XmlFiles& files) {
        read(locations, files);
    }
    // What the message for a missing asset map adds, such as the packages that lie below the
    // folder; empty when there is nothing to add.
    virtual std::string missing_asset_map_note() const { return {}; }
};

// The entries the local search for packages below a folder visits at most.
inline constexpr std::size_t kMaxPackagesBelowEntries = 1'000'000;

// What the message for a missing asset map adds for the local folder `folder` (canonical): the
// outermost folders below it that hold an asset map (a file, or a link to one, named
// ASSETMAP.xml in any case), each as its path with a trailing "/", in byte order, at most ten
// named ("; packages below {folder}/: {a}/, {b}/, ... and {k} more"); empty when there is none.
// The walk follows no symbolic link; past `max_entries` entries it names none and says so.
std::string local_packages_below(const std::filesystem::path& folder, std::size_t max_entries);

// Texts given in advance, keyed by location. The package's folder is the directory of the
// shallowest key named ASSETMAP.xml (any case); nothing is read.
std::unique_ptr<DocumentReader> memory_documents(XmlFiles files);

// A local folder (canonical) with its own entries, as listed.
std::unique_ptr<DocumentReader> local_documents(std::filesystem::path root,
                                                std::vector<storage::Entry> entries);

// The folder `folder_key` of `bucket` with the listing of every object below it, read through
// `storage`. The listing is borrowed and must outlive the reader.
std::unique_ptr<DocumentReader> object_documents(std::string bucket, std::string folder_key,
                                                 const ObjectListing& listing,
                                                 std::unique_ptr<storage::Storage> storage);

}  // namespace pelvane::package
