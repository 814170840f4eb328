// What identifies the version of a file or object that one reader read, so that a later reader
// of the same asset can tell whether it reads that version too.
//   storage::ReadVersions versions = mxf_checks::validate_mxf_headers(package, report);
//   if (file_version(info) != std::get<FileVersion>(versions.at(id))) ...
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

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

// The SHA-256 of one run of bytes a reader read, at its offset: a later reader that finds other
// bytes there reads another version, whatever the version's identity says.
struct RangeDigest {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::array<std::uint8_t, 32> sha256{};
    bool operator==(const RangeDigest&) const = default;
};
using RangeDigests = std::vector<RangeDigest>;

// What the header checks read of the package's track files, by asset id text: the version of
// each file or object read whole, the ranges each read, and the files that were to be read and
// could not be (which no digest may then verify).
struct HeaderReads {
    ReadVersions versions;
    std::map<std::string, RangeDigests, std::less<>> ranges;
    std::set<std::string, std::less<>> unread;
};

}  // namespace pelvane::storage
