/*
 * Checks partition pack decoding against values built by the test writer helpers: every field of a
 * full pack, which keys decode, decode as nothing or fail, and how values cut short at each stage
 * fail. It also checks how seek_header_partition scans a run-in for the first partition key. The
 * key tests pin the two masks: byte 7 is ignored by both, byte 12 only by the loose test, and
 * bytes 13 and 14 by both, which leaves those two bytes to the kind and status range.
 */
#include "mxf/partition.hpp"

#include <gtest/gtest.h>

#include "mxf/seek.hpp"
#include "mxf/testing/klv_writer.hpp"

namespace pelvane::mxf {
namespace {

using namespace testing;
using testing::Bytes;

// Two distinct labels, used only to check that the batch keeps its order.
const Ul kContainerA{{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d, 0x0d, 0x01, 0x03, 0x01, 0x02,
                      0x0c, 0x01, 0x00}};
const Ul kContainerB{{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x0d, 0x0d, 0x01, 0x03, 0x01, 0x02,
                      0x06, 0x04, 0x00}};

std::expected<std::optional<PartitionPack>, MxfError> decode(const Ul& key, const Bytes& value) {
    return PartitionPack::decode(Auid::from_ul(key), value);
}

TEST(PartitionPack, DecodesEveryField) {
    PackFields fields;
    fields.kind = 0x03;
    fields.status = 0x01;
    fields.header_byte_count = 12345;
    fields.essence_containers = {kContainerA, kContainerB};
    auto pack = decode(partition_key(0x03, 0x01), partition_value(fields));
    ASSERT_TRUE(pack && *pack);
    EXPECT_EQ((*pack)->kind, PartitionKind::Body);
    EXPECT_EQ((*pack)->status, PartitionStatus::OpenIncomplete);
    EXPECT_TRUE(is_open((*pack)->status));
    // Version 1.3 and BodySID 1 are not set above, so they come from the PackFields defaults.
    EXPECT_EQ((*pack)->major_version, 1);
    EXPECT_EQ((*pack)->minor_version, 3);
    EXPECT_EQ((*pack)->header_byte_count, 12345u);
    EXPECT_EQ((*pack)->body_sid, 1u);
    EXPECT_EQ((*pack)->operational_pattern, fields.operational_pattern);
    EXPECT_EQ((*pack)->essence_containers, (std::vector<Ul>{kContainerA, kContainerB}));
    EXPECT_EQ(to_string((*pack)->kind), "Body");
    EXPECT_EQ(to_string((*pack)->status), "OpenIncomplete");
}

TEST(PartitionPack, KeyTests) {
    Ul version = partition_key(0x02, 0x04);
    // Byte 7 is outside both masks, so another version byte still decodes.
    version.bytes[7] = 0x02;
    auto pack = decode(version, partition_value({}));
    ASSERT_TRUE(pack);
    EXPECT_TRUE(*pack);

    // Each pair lies just outside a range: a kind above 0x04 or below 0x02, or a status below 0x01
    // or above 0x04. The masks pass them and the range test fails them.
    for (auto [kind, status] : {std::pair{0x05, 0x04}, {0x02, 0x00}, {0x01, 0x01}, {0x02, 0x05}}) {
        auto bad = decode(partition_key(kind, status), partition_value({}));
        ASSERT_FALSE(bad) << kind << " " << status;
        EXPECT_EQ(bad.error().message(), "invalid or unexpected partition pack key");
    }
    // Byte 12 differs: not a partition pack to decode, though the run-in test still matches.
    Ul other = partition_key(0x02, 0x04);
    other.bytes[12] = 0x02;
    auto none = decode(other, partition_value({}));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_TRUE(is_partition_pack_key(other));
    // The primer key matches the partition key in bytes 0 to 10, which covers all that the loose
    // mask checks.
    EXPECT_TRUE(is_partition_pack_key(kPrimerPackKey));
    // A UUID-form key is never a partition pack.
    Bytes uuid_key = ul_bytes(partition_key(0x02, 0x04));
    // The result is an empty optional, not an error, so decode treats this key as a mask miss.
    uuid_key[0] = 0x86;
    auto uuid = PartitionPack::decode(
        Auid::from_bytes(std::span<const std::uint8_t, 16>(uuid_key.data(), 16)),
        partition_value({}));
    ASSERT_TRUE(uuid);
    EXPECT_FALSE(*uuid);
}

TEST(PartitionPack, ShortValues) {
    PackFields three;
    three.essence_containers = {kContainerA, kContainerB, kContainerA};
    const Bytes full = partition_value(three);
    struct Case {
        std::size_t keep;
        std::string message;
    };
    // With 64 integer bytes first, 40 ends among the integers, 70 ends inside the pattern at 64 to
    // 79, and 82 ends inside the count at 80 to 83. Dropping the last 16 bytes removes the third
    // container.
    const Case cases[] = {
        {40, "KLV error: I/O error: unexpected end of file"},     // inside HeaderByteCount
        {70, "I/O error: unexpected end of file"},                // inside the operational pattern
        {82, "KLV error: I/O error: unexpected end of file"},     // inside the batch count
        {full.size() - 16, "I/O error: unexpected end of file"},  // three declared, two there
    };
    for (const auto& c : cases) {
        Bytes value(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.keep));
        auto pack = decode(partition_key(0x02, 0x04), value);
        ASSERT_FALSE(pack) << c.keep;
        EXPECT_EQ(pack.error().message(), c.message) << c.keep;
    }
    // Bytes after the batch are ignored; a huge declared count reserves nothing.
    Bytes extra = partition_value({});
    extra.push_back(0xFF);
    EXPECT_TRUE(decode(partition_key(0x02, 0x04), extra));
    Bytes huge = partition_value({});
    // Bytes 80 to 83 are the batch count, now 0xFFFFFFFF; with no labels after it, the first label
    // read fails at once.
    huge[80] = huge[81] = huge[82] = huge[83] = 0xFF;
    auto many = decode(partition_key(0x02, 0x04), huge);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().message(), "I/O error: unexpected end of file");
}

TEST(SeekHeaderPartition, RunInWindow) {
    struct Case {
        std::size_t run_in;
        bool found;
    };
    // A pack starting at offset 65536 is still found; one starting at 65537 is not.
    for (const Case c : {Case{0, true}, {200, true}, {65536, true}, {65537, false}}) {
        // Each 0x06 matches the first key byte, so every offset of the run-in starts a candidate
        // that the scan must reject.
        Bytes data(c.run_in, 0x06);  // a run-in of label-like lead bytes
        append(data, partition_pack({}));
        FileReader reader = FileReader::from_memory(data);
        auto offset = seek_header_partition(reader);
        ASSERT_EQ(offset.has_value(), c.found) << c.run_in;
        if (c.found) {
            EXPECT_EQ(*offset, c.run_in);
            EXPECT_EQ(reader.position(), c.run_in);
        } else {
            EXPECT_EQ(offset.error().message(),
                      "no partition pack found within run-in (first 65536 bytes)");
        }
    }
    const Bytes key = ul_bytes(kPartitionPackKey);
    // An empty file and a file one byte short of a key both fail.
    for (const Bytes& tiny : {Bytes{}, Bytes(key.begin(), key.begin() + 15)}) {
        FileReader reader = FileReader::from_memory(tiny);
        EXPECT_FALSE(seek_header_partition(reader));
    }
    // A failing read ends the scan like a short file. The process's own memory file is a
    // regular file whose offset 0 (an unmapped address) cannot be read.
    if (auto unreadable = FileReader::open("/proc/self/mem")) {
        auto offset = seek_header_partition(*unreadable);
        ASSERT_FALSE(offset);
        EXPECT_EQ(offset.error().message(),
                  "no partition pack found within run-in (first 65536 bytes)");
    }
    // The scan stops at any label that passes the loose test, a primer pack included.
    Bytes primer_first = standard_primer();
    append(primer_first, partition_pack({}));
    FileReader reader = FileReader::from_memory(primer_first);
    EXPECT_EQ(*seek_header_partition(reader), 0u);
}

}  // namespace
}  // namespace pelvane::mxf
