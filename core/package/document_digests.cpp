// One-shot digests of a document's bytes with OpenSSL's EVP interface.
#include "core/package/document_digests.hpp"

#include <openssl/evp.h>

#include <new>

namespace pelvane::package {
namespace {

// Fills a buffer of the largest digest size, then shrinks it to the length EVP_Digest reports: 20
// bytes for SHA-1, 32 for SHA-256. A failed digest is raised as std::bad_alloc.
std::vector<std::uint8_t> digest_of(std::string_view bytes, const EVP_MD* method) {
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, method, nullptr) != 1)
        throw std::bad_alloc();
    out.resize(length);
    return out;
}

}  // namespace

// The size is always recorded and the moved flag is passed through. A digest is computed only when
// asked for, and the other stays empty.
DocumentDigests digest_document(std::string_view bytes, bool sha1, bool sha256, bool moved) {
    DocumentDigests digests;
    digests.size = bytes.size();
    if (sha1) digests.sha1 = digest_of(bytes, EVP_sha1());
    if (sha256) digests.sha256 = digest_of(bytes, EVP_sha256());
    digests.moved_while_read = moved;
    return digests;
}

}  // namespace pelvane::package
