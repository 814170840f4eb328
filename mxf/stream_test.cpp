/*
 * Tests KlvStream against hand-built byte strings, each a fixed 16-byte key, a BER length and
 * filler, read through an in-memory FileReader. The cases cover short and long length forms and
 * malformed or truncated input with their exact messages. They also cover the value limit checked
 * before allocation, a clean end after consecutive triplets, a key that is no label, skipping a
 * length that runs past the data, and ByteCursor's big-endian reads.
 */
#include "mxf/stream.hpp"

#include <gtest/gtest.h>

#include "mxf/ber.hpp"
#include "mxf/testing/klv_writer.hpp"

namespace pelvane::mxf {
namespace {

using testing::Bytes;

const Bytes kUlKey = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01,
                      0x0d, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};

// The key, then the given length octets, then value_size bytes of 0xAB. The length octets need not
// agree with value_size, which lets the error cases build short values.
Bytes with_length(const Bytes& length, std::size_t value_size) {
    Bytes out = kUlKey;
    testing::append(out, length);
    out.resize(out.size() + value_size, 0xAB);
    return out;
}

std::expected<std::optional<KlvTriplet>, KlvError> read_one(
    const Bytes& data, std::uint64_t max = kMaxKlvValueLength) {
    FileReader reader = FileReader::from_memory(data);
    KlvStream stream(reader, max);
    return stream.read_triplet();
}

// Each length form must decode to exactly value_size: 0x81 0x80 is one long-form octet giving 128,
// and the last case spells 5 with eight octets.
TEST(KlvStream, LengthForms) {
    struct Case {
        Bytes length;
        std::size_t value_size;
    };
    const Case cases[] = {
        {{0x00}, 0},
        {{0x7F}, 127},
        {{0x81, 0x80}, 128},
        {{0x83, 0x00, 0x00, 0x10}, 16},  // leading zero octets
        {{0x88, 0, 0, 0, 0, 0, 0, 0, 0x05}, 5},
    };
    for (const auto& c : cases) {
        auto triplet = read_one(with_length(c.length, c.value_size));
        ASSERT_TRUE(triplet) << triplet.error().message();
        ASSERT_TRUE(*triplet);
        EXPECT_EQ((*triplet)->value.size(), c.value_size);
        EXPECT_EQ((*triplet)->key.to_string(), "urn:smpte:ul:060e2b34.02050101.0d010201.01050100");
    }
}

// 0x80 announces zero length octets and 0x89 nine, and both are refused. 0x84 followed by only two
// octets runs out while the length is read, and 0x10 declares 16 value bytes where 15 follow.
TEST(KlvStream, BadLengthsAndTruncation) {
    struct Case {
        Bytes data;
        std::string message;
    };
    const Case cases[] = {
        {with_length({0x80}, 0), "BER long-form length uses 0 octets; maximum is 8"},
        {with_length({0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1),
         "BER long-form length uses 9 octets; maximum is 8"},
        {with_length({0x84, 0x00, 0x00}, 0), "I/O error: unexpected end of file"},
        {with_length({0x10}, 15), "I/O error: unexpected end of file"},
        {Bytes(kUlKey.begin(), kUlKey.begin() + 1), "unexpected end of stream reading KLV key"},
        {Bytes(kUlKey.begin(), kUlKey.begin() + 15), "unexpected end of stream reading KLV key"},
        {kUlKey, "I/O error: unexpected end of file"},  // no length byte
    };
    for (const auto& c : cases) {
        auto triplet = read_one(c.data);
        ASSERT_FALSE(triplet) << c.message;
        EXPECT_EQ(triplet.error().message(), c.message);
    }
}

TEST(KlvStream, MaximumIsCheckedBeforeAnythingIsRead) {
    // 256 MiB is accepted (and then found missing: a short value, not an allocation), one byte
    // more is refused as too long. Neither buffer is reserved: the data here is 1 KB.
    auto at_max = read_one(with_length(testing::ber(kMaxKlvValueLength, 4), 1000));
    ASSERT_FALSE(at_max);
    EXPECT_EQ(at_max.error().message(), "I/O error: unexpected end of file");

    auto above = read_one(with_length(testing::ber(kMaxKlvValueLength + 1, 4), 1000));
    ASSERT_FALSE(above);
    EXPECT_EQ(above.error().message(),
              "value length 268435457 bytes exceeds configured maximum 268435456");

    // A limit of 256 with a length of exactly 256 passes, because the comparison is strictly
    // greater.
    auto exact = read_one(with_length({0x82, 0x01, 0x00}, 256), 256);
    ASSERT_TRUE(exact);
    EXPECT_EQ((*exact)->value.size(), 256u);
}

TEST(KlvStream, EndsCleanlyAndStandsAfterEachValue) {
    // Empty data gives a success holding no triplet, not an error.
    EXPECT_FALSE(*read_one({}));
    Bytes two = with_length({0x02}, 2);
    testing::append(two, with_length({0x01}, 1));
    FileReader reader = FileReader::from_memory(two);
    KlvStream stream(reader);
    EXPECT_EQ((*stream.read_triplet())->value.size(), 2u);
    EXPECT_EQ((*stream.read_triplet())->value.size(), 1u);
    auto end = stream.read_triplet();
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);
}

TEST(KlvStream, UuidKeysHaveTheirHalvesExchanged) {
    // The first byte is 0x83 rather than 0x06, and the text shows bytes 8 to 15 ahead of bytes 0
    // to 7. The trailing 0x00 is a zero length.
    Bytes data = {0x83, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x00};
    auto triplet = read_one(data);
    ASSERT_TRUE(triplet && *triplet);
    EXPECT_EQ((*triplet)->key.to_string(), "urn:uuid:08090a0b-0c0d-0e0f-8301-020304050607");
}

TEST(KlvStream, SkippingAHugeValueNeedsNoBytes) {
    // A header may declare any length; skipping it lands past the end, which reads as the end.
    Bytes data = with_length(testing::ber(UINT64_MAX - 3, 8), 0);
    FileReader reader = FileReader::from_memory(data);
    KlvStream stream(reader);
    auto header = stream.read_header();
    ASSERT_TRUE(header && *header);
    EXPECT_EQ((*header)->length, UINT64_MAX - 3);
    // The value would start at offset 25 (16 key bytes and nine length octets). 25 plus the length
    // overflows, so end() saturates to UINT64_MAX and the next read finds no bytes.
    stream.skip_value(**header);
    auto next = stream.read_header();
    ASSERT_TRUE(next);
    EXPECT_FALSE(*next);
}

TEST(ByteCursor, BigEndianReadsFailAtTheEndWithoutMoving) {
    const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    ByteCursor cursor(data);
    EXPECT_EQ(*read_u16_be(cursor), 0x0102);
    EXPECT_EQ(*read_u32_be(cursor), 0x03040506u);
    auto too_far = read_u64_be(cursor);
    ASSERT_FALSE(too_far);
    EXPECT_EQ(too_far.error().message(), "I/O error: unexpected end of file");
    // Of nine bytes, two and then four are read and three remain, so the 8-byte read fails and
    // leaves the position at 6.
    EXPECT_EQ(cursor.position(), 6u);
    ByteCursor whole(data);
    EXPECT_EQ(*whole.read_u64_be(), 0x0102030405060708u);
}

}  // namespace
}  // namespace pelvane::mxf
