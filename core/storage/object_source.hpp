// Ranged reads of the objects of one bucket, as the readers of object-store input see them: a
// missing object, an object changed between reads, or a failure the client's retries could
// not mend. Also the split of an "s3://bucket/prefix" location.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/storage/s3_client.hpp"

namespace pelvane::storage {

struct ObjectReadFailure {
    enum class Kind {
        Missing,     // no such object
        Changed,     // the object is no longer the one whose first part was read
        Unreadable,  // any other failure, after the client's own retries
    };
    Kind kind;
    std::string message;
};

// The reason given for an object whose entity tag changed between two reads of it.
inline constexpr std::string_view kObjectChangedText =
    "the object changed during the read (its entity tag no longer matches)";

class ObjectSource {
  public:
    virtual ~ObjectSource() = default;
    // Up to `length` (at least 1) bytes of object `key` from `offset`, with the object's whole
    // size and entity tag; with `if_match`, only while the entity tag is still that one; with
    // `listed`, checked against the size the listing gave (S3Client::get_object_range). An
    // answer that is not the part asked is Unreadable. Called from several threads at once.
    virtual std::expected<ObjectRange, ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match,
        const std::optional<ListedSize>& listed) const = 0;
};

// The objects of `bucket` through the S3 client.
std::shared_ptr<const ObjectSource> s3_object_source(S3Client client, std::string bucket);

// "s3://bucket/prefix" split into bucket and key prefix (without a trailing "/"); absent when
// the text is not such a location.
struct ObjectLocation {
    std::string bucket;
    std::string prefix;
};
std::optional<ObjectLocation> parse_object_location(std::string_view location);

// True for a chunk path that names a folder rather than a file: empty, ending in "/", or whose
// last component is ".". Such a path has no object and no file of its own.
bool names_folder(std::string_view chunk);

// The longest name of one component, and of a chunk path's components joined by "/", that a file
// or an object of a package may have; longer ones name nothing on either storage.
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxPathBytes = 4095;

// True for a chunk path with a component over kMaxNameBytes, or whose components (empty and "."
// ones dropped) joined by "/" exceed kMaxPathBytes: it names no file, with no lookup.
bool name_too_long(std::string_view chunk);

// True for a chunk path that can name no file: names_folder or name_too_long.
bool names_no_file(std::string_view chunk);

// The chunk path's components joined to `prefix`, each after a "/" of its own (a folder key may
// itself end in "/"), empty and "." components dropped; ".." components are kept (the caller has
// refused them already).
std::string join_components(std::string prefix, std::string_view chunk);

// The object key of a package's chunk path under the key prefix of its folder: the path's
// components joined to the prefix with "/", empty and "." components dropped. Absent for a path
// that would leave the prefix (absolute, or with a ".." component) or that names no file.
std::optional<std::string> object_key_of(const std::string& prefix, std::string_view chunk);

}  // namespace pelvane::storage
