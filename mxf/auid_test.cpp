/*
 * Checks how Auid converts between 16 key bytes, its two forms and its URN text. A key whose first
 * byte has the top bit set becomes a UUID with its two 8-byte halves exchanged; any other key
 * stays a UL as stored. The form takes part in equality and hashing, and from_urn keeps the form
 * its prefix names. Each parse failure is checked for its exact message, or for its error kind and
 * message prefix.
 */
#include "mxf/auid.hpp"

#include <unordered_set>

#include <gtest/gtest.h>

namespace pelvane::mxf {
namespace {

using KeyBytes = std::array<std::uint8_t, 16>;

TEST(Auid, KeyBytesWithTopBitSetAreAUuidWithHalvesExchanged) {
    // The first byte 0x83 has the top bit set, so the URN prints bytes 8 to 15 first
    // (08090a0b-0c0d-0e0f) and then bytes 0 to 7 (8301-020304050607).
    const KeyBytes key = {0x83, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    const Auid auid = Auid::from_bytes(key);
    EXPECT_TRUE(auid.is_uuid());
    EXPECT_EQ(auid.to_string(), "urn:uuid:08090a0b-0c0d-0e0f-8301-020304050607");
}

TEST(Auid, KeyBytesWithTopBitClearStayALabel) {
    const KeyBytes key = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01,
                          0x0d, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};
    const Auid auid = Auid::from_bytes(key);
    EXPECT_TRUE(auid.is_ul());
    // A UL keeps its bytes unchanged, and its text groups them as four dotted runs of four bytes
    // each.
    EXPECT_EQ(auid.bytes, key);
    EXPECT_EQ(auid.to_string(), "urn:smpte:ul:060e2b34.02050101.0d010201.01050100");
}

TEST(Auid, FormTakesPartInEqualityAndHashing) {
    KeyBytes bytes{};
    bytes[0] = 0x06;
    const Auid ul{AuidForm::Ul, bytes};
    const Auid uuid{AuidForm::Uuid, bytes};
    EXPECT_NE(ul, uuid);
    // The set is given three values, but the second ul equals the first, so only the two forms
    // remain.
    std::unordered_set<Auid> set{ul, uuid, ul};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Auid, FromUrnKeepsTheFormOfThePrefix) {
    // A UL text whose first byte has the top bit set is still a UL; a UUID is not swapped.
    auto ul = Auid::from_urn("urn:smpte:ul:860e2b34.02050101.0d010201.01050100");
    ASSERT_TRUE(ul);
    EXPECT_TRUE(ul->is_ul());
    EXPECT_EQ(ul->bytes[0], 0x86);

    auto uuid = Auid::from_urn("urn:uuid:08090A0B-0C0D-0E0F-8301-020304050607");
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(uuid->is_uuid());
    EXPECT_EQ(uuid->bytes[0], 0x08);
    EXPECT_EQ(uuid->to_string(), "urn:uuid:08090a0b-0c0d-0e0f-8301-020304050607");

    // The UUID text without hyphens parses to the same value as the hyphenated form above.
    auto simple = Auid::from_urn("urn:uuid:08090a0b0c0d0e0f8301020304050607");
    ASSERT_TRUE(simple);
    EXPECT_EQ(*simple, *uuid);
}

TEST(Auid, FromUrnErrors) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Hex byte positions count from 0: in "060ezz34" the bad pair is the third byte, position 2. A
    // bad prefix quotes only the first 32 characters, with quotes and newlines escaped.
    const Case cases[] = {
        {"urn:smpte:ul:060e2b34", "UL parse error: wrong number of hex bytes: expected 16, got 4"},
        {"urn:smpte:ul:060ezz34.02050101.0d010201.01050100",
         "UL parse error: invalid hex digit at byte position 2"},
        {"http://example.com/not/an/auid/at/all/really",
         "invalid AUID URN — expected 'urn:smpte:ul:' or 'urn:uuid:' prefix, got: "
         "\"http://example.com/not/an/auid/a\""},
        {"say \"hi\"\n",
         "invalid AUID URN — expected 'urn:smpte:ul:' or 'urn:uuid:' prefix, "
         "got: \"say \\\"hi\\\"\\n\""},
    };
    for (const auto& c : cases) {
        auto auid = Auid::from_urn(c.text);
        ASSERT_FALSE(auid) << c.text;
        EXPECT_EQ(auid.error().message(), c.message) << c.text;
    }
    // For UUID text only the error kind and the message prefix are checked, not the full text.
    for (const char* text : {"urn:uuid:1234", "urn:uuid:0809-0a0b-0c0d-0e0f-8301020304050607",
                             "urn:uuid:08090a0b-0c0d-0e0f-8301-02030405060z", "urn:uuid:"}) {
        auto auid = Auid::from_urn(text);
        ASSERT_FALSE(auid) << text;
        ASSERT_TRUE(std::holds_alternative<AuidParseError::Uuid>(auid.error().value)) << text;
        EXPECT_TRUE(auid.error().message().starts_with("UUID parse error: ")) << text;
    }
}

// Forty two-byte characters make 80 bytes; cutting at 32 characters leaves 64 bytes, so no
// character is split.
TEST(Auid, InvalidUrnCutsAtCharactersNotBytes) {
    std::string accented;
    for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";
    auto auid = Auid::from_urn(accented);
    ASSERT_FALSE(auid);
    const auto& invalid = std::get<AuidParseError::InvalidUrn>(auid.error().value);
    EXPECT_EQ(invalid.text.size(), 64u);
}

}  // namespace
}  // namespace pelvane::mxf
