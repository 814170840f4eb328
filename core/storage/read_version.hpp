// What identifies the version of a file or object that one reader read, so that a later reader
// of the same asset can tell whether it reads that version too.
//   storage::ReadVersions versions = mxf_checks::validate_mxf_headers(package, report);
//   if (file_version(info) != std::get<FileVersion>(versions.at(id))) ...
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace pelvane::storage {

// An object as its last read answered: its entity tag (empty when the store gave none) and its
// whole size.
struct ObjectVersion {
    std::string etag;
    std::uint64_t size = 0;
    bool operator==(const ObjectVersion&) const = default;
};

// A local file as fstat of an open descriptor tells it: which file, and its size and times.
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;
    bool operator==(const FileVersion&) const = default;
};

inline FileVersion file_version(const struct stat& info) {
    return FileVersion{static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::int64_t>(info.st_size),
                       static_cast<std::int64_t>(info.st_mtim.tv_sec),
                       static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                       static_cast<std::int64_t>(info.st_ctim.tv_sec),
                       static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

using ReadVersion = std::variant<ObjectVersion, FileVersion>;

// By asset id text (lower-case hyphenated).
using ReadVersions = std::map<std::string, ReadVersion, std::less<>>;

}  // namespace pelvane::storage
