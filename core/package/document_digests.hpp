// The digests of the bytes a document's checks read, kept in place of its text so that the
// digest phase verifies those bytes and not a second read of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pelvane::package {

struct DocumentDigests {
    std::uint64_t size = 0;  // of the bytes read
    // With each algorithm (FIPS 180-4) that the packing lists name for the asset.
    std::optional<std::vector<std::uint8_t>> sha1;
    std::optional<std::vector<std::uint8_t>> sha256;
    // The file's size or times moved while it was read, or its name named another file after:
    // the bytes read are of no one version.
    bool moved_while_read = false;
};

// The digests of `bytes`, with SHA-1 and SHA-256 as asked.
DocumentDigests digest_document(std::string_view bytes, bool sha1, bool sha256, bool moved);

}  // namespace pelvane::package
