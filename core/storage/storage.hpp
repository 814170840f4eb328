// Storage locations and the back-end interface shared by the local and S3 back ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/storage_error.hpp"

namespace pelvane::storage {

// The largest XML document a package may hold (1 GiB). A larger one is refused before any
// memory is reserved for it.
inline constexpr std::uint64_t kMaxXmlDocumentBytes = std::uint64_t{1} << 30;

enum class Scheme { File, S3 };

// The name used where a back end rejects a location of the other kind.
std::string_view scheme_name(Scheme scheme);

struct StorageUri {
    std::string path;  // local path, or the S3 key (prefix) as raw bytes, without leading "/"
    std::optional<std::string> bucket;
    Scheme scheme = Scheme::File;

    static std::expected<StorageUri, StorageError> parse(std::string_view text);
    bool operator==(const StorageUri&) const = default;
};

struct Entry {
    std::string path;  // listed directory joined with the name, or "s3://{bucket}/{key}"
    std::uint64_t size = 0;
    bool is_file = false;
};

class Storage {
  public:
    virtual ~Storage() = default;
    virtual std::expected<std::vector<Entry>, StorageError> list(const StorageUri& uri) = 0;
    // Thread-safe: reads may run on several threads at once.
    virtual std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) = 0;
    // How many reads a collection keeps in flight at once.
    virtual std::size_t parallel_reads() const { return 1; }
};

// Strict UTF-8 check (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace pelvane::storage
