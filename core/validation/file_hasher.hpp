// Reads one file ahead of its digest and compares its SHA-1 or SHA-256 digest (FIPS 180-4) with
// the PKL's, in the Base64 form of RFC 4648.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/storage/object_source.hpp"
#include "core/storage/package_folder.hpp"
#include "core/storage/read_version.hpp"
#include "core/validation/file_manifest.hpp"
#include "core/validation/file_validation_error.hpp"
#include "core/validation/hash_progress.hpp"
#include "core/validation/read_ahead.hpp"

namespace pelvane::validation {

// The most bytes of one digest update, and of one read when no reader thread runs ahead.
inline constexpr std::size_t kHashBufferSize = 1024 * 1024;

// Sets up the digest library and its two digests now. Its set-up is not safe to fail: called
// before the package is read, it runs while memory is still there. Throws std::bad_alloc when
// it cannot be done.
void load_digest_methods();

// Standard alphabet with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// How one object is read: parts of `part_size` bytes, at most `parts_in_flight` requested at
// once, so one large object is not held to a single connection's speed while memory stays at
// about parts_in_flight x part_size per object.
struct ObjectReadPlan {
    std::uint64_t part_size = 8 * 1024 * 1024;
    std::size_t parts_in_flight = 4;
};

struct DigestJob {
    std::string asset_id;
    std::filesystem::path path;  // the local file, or for an object the "s3://" text shown
    std::string expected;        // Base64 of the PKL digest
    DigestAlgorithm algorithm = DigestAlgorithm::Sha1;
    std::string object_key;  // the object read, for object-store input
    // The local file as the package names it, links not resolved (empty: only `path`); it must
    // still name the file read when hashing ends, and a change found is reported under it.
    std::filesystem::path own_path{};
    // For an object that was listed, its listed size, which every answer is checked against.
    std::optional<std::uint64_t> listed_size{};
    // The version the MXF header checks read, which the digest must find again (none when the
    // header checks did not read the file), and the ranges they read, whose bytes it must find
    // again where it passes them.
    std::optional<storage::ReadVersion> header_version{};
    storage::RangeDigests header_ranges{};
    // The package's folder, below which `path` and `own_path` are looked up (none: as given).
    const storage::PackageFolder* folder = nullptr;
};

// One per hashing thread: the read buffers and digest context are reused from file to file.
class FileHasher {
  public:
    // Throws std::bad_alloc when its buffer or digest context cannot be had.
    FileHasher();
    ~FileHasher();
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;

    // Nothing when the digest matches; otherwise HashMismatch, Io, or ChangedDuringHash: since
    // the header checks when the file opened is not the version of `job.header_version` or holds
    // other bytes in one of `job.header_ranges`, while digested when the file's size or times
    // moved while it was read or its path (or its own path) names another file afterwards. Only
    // regular files are read: a FIFO or device is reported instead of blocking the run. A file
    // larger than one buffer is read by a thread of its own, or by this one when no thread can be
    // started.
    std::optional<FileValidationError> verify(const DigestJob& job, const HashFileHandle& progress);
    // The same for object `job.object_key` of `source`, read in parts as `plan` says and hashed
    // in order as they arrive, every part asked of the version of `job.header_version` when it
    // is an object's. A missing object is MissingFile; an object whose first part is not that
    // version, or that holds other bytes in one of `job.header_ranges`, is ChangedDuringHash
    // since the header checks, one changed between parts ChangedDuringHash while digested; an
    // unreadable one is Io.
    std::optional<FileValidationError> verify_object(const DigestJob& job,
                                                     const HashFileHandle& progress,
                                                     const storage::ObjectSource& source,
                                                     const ObjectReadPlan& plan);

  private:
    ReadRing ring_;
    struct Context;
    std::unique_ptr<Context> context_;
};

// The blocking job of one asset, with a hasher of its own.
std::optional<FileValidationError> hash_file_task(const DigestJob& job,
                                                  const HashFileHandle& progress);

}  // namespace pelvane::validation
