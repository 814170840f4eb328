// The embedded files must be the published bytes: sizes and SHA-256 as recorded at import.
#include "resources/resources.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace {

// Hashes the whole view with OpenSSL's one-shot digest, then writes each byte as two lowercase hex
// digits, high nibble first, to compare with the recorded text.
std::string sha256_hex(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

struct Expected {
    const char* name;
    std::string_view (*get)();
    std::size_t size;
    const char* sha256;
};

// Size and digest together pin each embedded file, so replacing a file means updating both numbers
// here.
const Expected kResources[] = {
    {"cpl-2013.xsd", pelvane::resources::cpl_2013_xsd, 9553,
     "36c2aa65d1995df2b3cc2d1644bc74e908f2d5946d359fd204f40f779f56ceba"},
    {"cpl-2016.xsd", pelvane::resources::cpl_2016_xsd, 11832,
     "a6d7b4221b025c02739936edd8e1bef39f609d1739ceb8632491aeb11274a719"},
    {"Elements.xml", pelvane::resources::elements_xml, 2297175,
     "0f0a33f6c66af072b73465b38afffca5eee70eb83d4690304e28fef390054c32"},
    {"Groups.xml", pelvane::resources::groups_xml, 693324,
     "3d23b1d37be518b4a562cd3ed251ecd1599c21d3f92c27a8efa23707c9aa71af"},
    {"Types.xml", pelvane::resources::types_xml, 453534,
     "d38f925b1ac764b58f9fdc1c8aab381d99237294dd446537a729148d87250fb5"},
};

TEST(Resources, EmbeddedBytesArePublishedFiles) {
    for (const auto& r : kResources) {
        SCOPED_TRACE(r.name);
        std::string_view data = r.get();
        EXPECT_EQ(data.size(), r.size);
        EXPECT_EQ(sha256_hex(data), r.sha256);
        // Reads the byte just past the view; the linked data must hold a NUL there, outside the
        // counted length.
        EXPECT_EQ(data.data()[data.size()], '\0');  // NUL after the blob
    }
}

// Checks only the final two bytes; ASSERT_GE stops the run before substr could be handed a
// position past a shorter view.
TEST(Resources, SchemasKeepCrlfLineEnds) {
    for (auto get : {pelvane::resources::cpl_2013_xsd, pelvane::resources::cpl_2016_xsd}) {
        std::string_view s = get();
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
    }
}

}  // namespace
