// Seams of the local hashing loop that only tests set: a call at a chosen point of a file's
// hashing, a stand-in for read(2), and a read-ahead thread that cannot start. Unset, each costs
// one pointer load per file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace pelvane::validation {

struct HashTestHooks {
    // Called once per file on the hashing thread, after the digest update that brings the bytes
    // hashed to at least `after_bytes`, with the file's path.
    std::uint64_t after_bytes = 0;
    std::function<void(const std::filesystem::path&)> on_hashed;
    // Reads the file instead of read(2).
    ssize_t (*read)(int fd, void* buffer, std::size_t count) = nullptr;
    // Starting the read-ahead thread fails as when the system has no thread to give.
    bool reader_cannot_start = false;
};

// Applies `hooks` (nullptr: none) to the files opened from now on; the caller keeps them alive
// until they are removed again.
void set_hash_test_hooks(const HashTestHooks* hooks);
const HashTestHooks* hash_test_hooks();

}  // namespace pelvane::validation
