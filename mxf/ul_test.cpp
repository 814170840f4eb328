/*
 * Tests Ul's text form, parsing and masked comparison against one fixed label. Parsing must accept
 * either case and any dot placement, and must report each error kind with its exact value and
 * message. The mask tests pin the bit order, in which the top bit selects byte 0.
 */
#include "mxf/ul.hpp"

#include <gtest/gtest.h>

namespace pelvane::mxf {
namespace {

constexpr Ul kPrimer{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01,
                      0x05, 0x01, 0x00}};

TEST(Ul, TextFormIsLowerCaseInFourDottedGroups) {
    EXPECT_EQ(kPrimer.to_string(), "urn:smpte:ul:060e2b34.02050101.0d010201.01050100");
    EXPECT_EQ(kPrimer.to_dotted_hex(), "060e2b34.02050101.0d010201.01050100");
}

// The last text has a leading dot, a doubled dot and a trailing dot, and all are dropped before
// the digits are counted.
TEST(Ul, ReadsAnyCaseAndAnyDotPlacement) {
    for (const char* text : {"urn:smpte:ul:060e2b34.02050101.0d010201.01050100",
                             "urn:smpte:ul:060E2B34.02050101.0D010201.01050100",
                             "urn:smpte:ul:060e2b34020501010d01020101050100",
                             "urn:smpte:ul:06.0e.2b.34.02.05.01.01.0d.01.02.01.01.05.01.00",
                             "urn:smpte:ul:.060e2b3402050101..0d01020101050100."}) {
        auto ul = Ul::from_urn(text);
        ASSERT_TRUE(ul) << text;
        EXPECT_EQ(*ul, kPrimer) << text;
        EXPECT_EQ(ul->to_string(), "urn:smpte:ul:060e2b34.02050101.0d010201.01050100");
    }
}

// Thirty-three digits still report 16 bytes, since the count is halved with integer division. 'z'
// is the fifth digit, which falls in byte 2.
TEST(Ul, ParseErrors) {
    struct Case {
        const char* text;
        UlParseError::Kind kind;
        std::size_t value;
        const char* message;
    };
    const Case cases[] = {
        {"URN:SMPTE:UL:060e2b34.02050101.0d010201.01050100", UlParseError::Kind::InvalidPrefix, 0,
         "invalid URN prefix, expected 'urn:smpte:ul:'"},
        {" urn:smpte:ul:060e2b34.02050101.0d010201.01050100", UlParseError::Kind::InvalidPrefix, 0,
         "invalid URN prefix, expected 'urn:smpte:ul:'"},
        {"urn:smpte:ul:060e2b34", UlParseError::Kind::WrongLength, 4,
         "wrong number of hex bytes: expected 16, got 4"},
        {"urn:smpte:ul:060e2b34.02050101.0d010201.010501000", UlParseError::Kind::WrongLength, 16,
         "wrong number of hex bytes: expected 16, got 16"},
        {"urn:smpte:ul:0603zb34.02050101.0d010201.01050100", UlParseError::Kind::InvalidHexDigit, 2,
         "invalid hex digit at byte position 2"},
        {"urn:smpte:ul:060e2b34.02050101.0d010201.0105010g", UlParseError::Kind::InvalidHexDigit,
         15, "invalid hex digit at byte position 15"},
    };
    for (const auto& c : cases) {
        auto ul = Ul::from_urn(c.text);
        ASSERT_FALSE(ul) << c.text;
        EXPECT_EQ(ul.error().kind, c.kind) << c.text;
        EXPECT_EQ(ul.error().value, c.value) << c.text;
        EXPECT_EQ(ul.error().message(), c.message) << c.text;
    }
}

// Byte 7 differs here, so only kIgnoreVersion, which clears bit 8, matches.
TEST(Ul, MaskSelectsBytesFromTheMostSignificantBit) {
    Ul version = kPrimer;
    version.bytes[7] = 0x02;
    EXPECT_FALSE(Ul::equals_with_mask(kPrimer, version, Ul::kAllBytes));
    EXPECT_TRUE(Ul::equals_with_mask(kPrimer, version, Ul::kIgnoreVersion));

    Ul first = kPrimer;
    first.bytes[0] = 0xFF;
    // 0x8000 selects only byte 0 and 0x7FFF every byte but it. 0x0001 and 0xFFFE do the same for
    // byte 15.
    EXPECT_FALSE(Ul::equals_with_mask(kPrimer, first, 0x8000));
    EXPECT_TRUE(Ul::equals_with_mask(kPrimer, first, 0x7FFF));

    Ul last = kPrimer;
    last.bytes[15] = 0xFF;
    EXPECT_FALSE(Ul::equals_with_mask(kPrimer, last, 0x0001));
    EXPECT_TRUE(Ul::equals_with_mask(kPrimer, last, 0xFFFE));

    // A zero mask selects no byte, so any two labels match.
    EXPECT_TRUE(Ul::equals_with_mask(Ul{}, first, 0));
}

TEST(Ul, HexNibble) {
    EXPECT_EQ(hex_nibble('0'), 0);
    EXPECT_EQ(hex_nibble('9'), 9);
    EXPECT_EQ(hex_nibble('a'), 10);
    EXPECT_EQ(hex_nibble('F'), 15);
    EXPECT_FALSE(hex_nibble('g'));
    EXPECT_FALSE(hex_nibble('.'));
    // Only 0-9, a-f and A-F have values; '.' and NUL give nothing.
    EXPECT_FALSE(hex_nibble('\0'));
}

}  // namespace
}  // namespace pelvane::mxf
