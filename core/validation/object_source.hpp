// Where the digest phase reads the asset files of object-store input: ranged reads of one
// object, consumed in order by one digest.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/storage/aws_config.hpp"
#include "core/storage/s3_client.hpp"

namespace pelvane::validation {

struct ObjectReadFailure {
    enum class Kind {
        Missing,     // no such object
        Changed,     // the object is no longer the one whose first part was read
        Unreadable,  // any other failure, after the client's own retries
    };
    Kind kind;
    std::string message;
};

class ObjectSource {
  public:
    virtual ~ObjectSource() = default;
    // Up to `length` (at least 1) bytes of object `key` from `offset`, with the object's whole
    // size and entity tag; with `if_match`, only while the entity tag is still that one. Called
    // from several threads at once.
    virtual std::expected<storage::ObjectRange, ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match) const = 0;
};

// How one object is read: parts of `part_size` bytes, at most `parts_in_flight` requested at
// once, so one large object is not held to a single connection's speed while memory stays at
// about parts_in_flight x part_size per object.
struct ObjectReadPlan {
    std::uint64_t part_size = 8 * 1024 * 1024;
    std::size_t parts_in_flight = 4;
};

// The objects of `bucket` through the S3 client.
std::shared_ptr<const ObjectSource> s3_object_source(storage::S3Client client, std::string bucket);

// "s3://bucket/prefix" split into bucket and key prefix (without a trailing "/"); absent when
// the text is not such a location.
struct ObjectLocation {
    std::string bucket;
    std::string prefix;
};
std::optional<ObjectLocation> parse_object_location(std::string_view location);

}  // namespace pelvane::validation
