#include "mxf/header_metadata.hpp"

#include <malloc.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "mxf/testing/klv_writer.hpp"

namespace pelvane::mxf {
namespace {

using namespace testing;
using testing::Bytes;

// Partition pack (HeaderByteCount set to cover everything after it), then `body`.
Bytes header_partition(const Bytes& body, bool count = true) {
    PackFields fields;
    fields.header_byte_count = count ? body.size() : 0;
    Bytes out = partition_pack(fields);
    append(out, body);
    return out;
}

std::expected<HeaderMetadata, HeaderMetadataError> read(const Bytes& data) {
    FileReader reader = FileReader::from_memory(data);
    return read_header_metadata(reader);
}

Auid instance(std::uint8_t n) {
    const Bytes uid = instance_uid(n);
    return Auid::from_bytes(std::span<const std::uint8_t, 16>(uid.data(), 16));
}

std::vector<LocalItem> items_of(const LocalSet& set) {
    return {set.items().begin(), set.items().end()};
}

TEST(HeaderMetadata, SetsInstancesAndRoot) {
    Bytes body = standard_primer();
    append(body, fill(10));
    append(body, other_set(1));
    append(body, preface(2));
    append(body, other_set(3));
    append(body, other_set(1));  // same InstanceUID as the first: replaces it in the map
    append(body, preface(4));
    auto metadata = read(header_partition(body));
    ASSERT_TRUE(metadata) << metadata.error().message();
    ASSERT_EQ(metadata->sets.size(), 5u);
    EXPECT_EQ(metadata->root_index, 1u);
    EXPECT_EQ(metadata->root().key, Auid::from_ul(kPrefaceKey));
    // The index names positions among the sets: the set it finds is the one in `sets`, the
    // later of two with one InstanceUID.
    EXPECT_EQ(metadata->instances.size(), 4u);
    EXPECT_EQ(metadata->instances.find(instance(1)), 3u);
    EXPECT_EQ(metadata->instances.find(instance(2)), 1u);
    EXPECT_EQ(metadata->instances.find(instance(4)), 4u);
    EXPECT_EQ(metadata->header_sets().find(instance(3)), &metadata->sets[2]);
    EXPECT_FALSE(metadata->instances.find(instance(9)));
    const auto items = items_of(metadata->sets[0]);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].key, Auid::from_ul(kInstanceUidUl));
    EXPECT_EQ(items[1].key, Auid::from_ul(kPrivateItem));
    EXPECT_TRUE(std::ranges::equal(items[1].value, Bytes{1}));
}

// Bytes in use on the heap, malloc's own overhead included.
std::size_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Each set is held once, as it was coded: what the decoded header metadata takes on the heap is
// at most the coded bytes of its sets and 256 bytes per set, for sets of many tiny items, of
// large items, and with or without an InstanceUID.
TEST(HeaderMetadata, EachSetIsHeldOnceAsItWasCoded) {
    Bytes body = standard_primer();
    std::size_t coded = 0;
    std::size_t sets = 0;
    const auto add = [&](const Bytes& set) {
        append(body, set);
        coded += set.size();
        ++sets;
    };
    add(preface(1));
    for (std::uint8_t n = 2; n < 200; ++n) add(n % 3 ? other_set(n) : klv(kOtherSetKey, {}));
    std::vector<std::pair<std::uint16_t, Bytes>> tiny = {{kInstanceTag, instance_uid(200)}};
    tiny.resize(12'000, {kPrivateTag, Bytes{7}});
    add(klv(kOtherSetKey, set_value(tiny)));
    std::vector<std::pair<std::uint16_t, Bytes>> large = {{kInstanceTag, instance_uid(201)}};
    large.resize(40, {kPrivateTag, Bytes(65'535, 1)});
    add(klv(kOtherSetKey, set_value(large)));
    const Bytes data = header_partition(body);

    const std::size_t before = heap_in_use();
    auto metadata = read(data);
    const std::size_t held = heap_in_use() - before;
    ASSERT_TRUE(metadata) << metadata.error().message();
    ASSERT_EQ(metadata->sets.size(), sets);
    EXPECT_LE(held, coded + 256 * sets) << "coded bytes of the sets: " << coded;
    // The items are views into the set's coded value.
    const LocalSet& last = metadata->sets.back();
    ASSERT_EQ(last.coded_value().size(), set_value(large).size());
    for (const LocalItem& item : last.items()) {
        EXPECT_GE(item.value.data(), last.coded_value().data());
        EXPECT_LE(item.value.data() + item.value.size(),
                  last.coded_value().data() + last.coded_value().size());
    }
    EXPECT_EQ(metadata->sets[sets - 2].items().size(), 12'000u);
}

// A source in memory that keeps count of what its readers hold.
class HoldCountingSource final : public ByteSource {
  public:
    explicit HoldCountingSource(std::span<const std::uint8_t> data) : memory_(data) {}

    std::uint64_t size() const override { return memory_.size(); }
    std::expected<std::size_t, IoError> read_at(std::uint64_t offset,
                                                std::span<std::uint8_t> out) override {
        return memory_.read_at(offset, out);
    }
    bool holds_bytes() const override { return true; }
    std::expected<void, IoError> hold(std::uint64_t bytes) override {
        held += bytes;
        return {};
    }
    void release(std::uint64_t bytes) override { held -= bytes; }

    std::uint64_t held = 0;

  private:
    MemorySource memory_;
};

// What the reader holds once the sets are read is what the kept sets cost, each its coded value
// and 256 bytes: empty sets cost their 256 bytes, and a set that does not decode gave its bytes
// back when it was dropped. All of it goes back with the reader.
TEST(HeaderMetadata, EachKeptSetIsHeldAtItsCost) {
    const Bytes unknown_tag = klv(kOtherSetKey, set_value({{0x9999, Bytes(300, 1)}}));
    std::vector<std::pair<std::uint16_t, Bytes>> large = {{kInstanceTag, instance_uid(9)}};
    large.resize(20, {kPrivateTag, Bytes(65'535, 1)});
    struct Case {
        const char* name;
        std::vector<Bytes> sets;  // after the Preface
        std::size_t kept;         // the Preface among them
    };
    const Case cases[] = {
        {"empty sets", std::vector<Bytes>(1000, klv(kOtherSetKey, {})), 1001},
        {"sets of one InstanceUID",
         [] {
             std::vector<Bytes> sets;
             for (int n = 0; n < 1000; ++n)
                 sets.push_back(
                     klv(kOtherSetKey,
                         set_value({{kInstanceTag, instance_uid(static_cast<std::uint8_t>(n))}})));
             return sets;
         }(),
         1001},
        {"sets that do not decode", std::vector<Bytes>(1000, unknown_tag), 1},
        {"a large set beside one that does not decode",
         {klv(kOtherSetKey, set_value(large)), unknown_tag},
         2},
    };
    for (const auto& c : cases) {
        Bytes body = standard_primer();
        append(body, preface(1));
        for (const Bytes& set : c.sets) append(body, set);
        const Bytes data = header_partition(body);
        HoldCountingSource source(data);
        {
            FileReader reader(source);
            auto metadata = read_header_metadata(reader);
            ASSERT_TRUE(metadata) << c.name << ": " << metadata.error().message();
            ASSERT_EQ(metadata->sets.size(), c.kept) << c.name;
            std::uint64_t cost = 0;
            for (const LocalSet& set : metadata->sets) cost += set.coded_value().size() + 256;
            EXPECT_EQ(source.held, cost) << c.name;
        }
        EXPECT_EQ(source.held, 0u) << c.name;
    }
}

TEST(HeaderMetadata, WhereTheSetsEnd) {
    const Ul index_segment = kIndexTableSegmentKey;
    const Ul essence{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x15,
                      0x01, 0x08, 0x01}};
    struct Case {
        const char* name;
        Bytes stop;
        bool count;
    };
    const Case cases[] = {
        {"index table segment, no byte count", klv(index_segment, Bytes(8, 0)), false},
        {"body partition pack, no byte count",
         [] {
             PackFields body;
             body.kind = 0x03;
             return partition_pack(body);
         }(),
         false},
        // The essence element declares 4 GiB the file does not hold: it is never read.
        {"essence element, no byte count",
         [&] {
             Bytes e = ul_bytes(essence);
             append(e, ber(std::uint64_t{1} << 32, 8));
             return e;
         }(),
         false},
        {"header byte count", other_set(9), true},
        {"zeros, no byte count", Bytes(64, 0), false},
    };
    for (const auto& c : cases) {
        Bytes body = standard_primer();
        append(body, preface(1));
        append(body, other_set(2));
        Bytes data = header_partition(body, c.count);
        append(data, c.stop);
        append(data, other_set(3));
        auto metadata = read(data);
        ASSERT_TRUE(metadata) << c.name << ": " << metadata.error().message();
        EXPECT_EQ(metadata->sets.size(), 2u) << c.name;
    }
}

TEST(HeaderMetadata, SkippedAndDroppedTriplets) {
    Bytes body = standard_primer();
    Ul fill_v2 = kFillKey;
    fill_v2.bytes[7] = 0x02;
    append(body, klv(fill_v2, Bytes(5, 0)));
    // An unknown local tag drops its set, silently; its neighbours stand.
    append(body, klv(kOtherSetKey, set_value({{kInstanceTag, instance_uid(7)}, {0x9999, {1}}})));
    append(body, preface(1));
    append(body, standard_primer());  // a second primer is skipped like a partition pack
    // A set whose item runs past its value is dropped too.
    Bytes cut = set_value({{kPrivateTag, {1, 2, 3}}});
    cut.pop_back();
    append(body, klv(kOtherSetKey, cut));
    append(body, other_set(2));
    Ul preface_v2 = kPrefaceKey;
    preface_v2.bytes[7] = 0x02;
    append(body, klv(preface_v2, set_value({})));
    auto metadata = read(header_partition(body));
    ASSERT_TRUE(metadata) << metadata.error().message();
    ASSERT_EQ(metadata->sets.size(), 3u);
    EXPECT_EQ(metadata->sets[0].key, Auid::from_ul(kPrefaceKey));
    EXPECT_TRUE(metadata->sets[2].items().empty());
    EXPECT_FALSE(metadata->instances.contains(instance(7)));
    EXPECT_TRUE(metadata->instances.contains(instance(2)));
}

TEST(HeaderMetadata, ByteCountStartsAtThePrimerKey) {
    // KAG fill between the partition pack and the primer is outside the count; a set that
    // straddles the count's end is still read, and nothing after it.
    Bytes counted = standard_primer();
    append(counted, preface(1));
    append(counted, other_set(2));
    for (std::uint64_t shortfall : {0, 1, 40}) {
        PackFields fields;
        fields.header_byte_count = counted.size() - shortfall;
        Bytes data = partition_pack(fields);
        append(data, fill(100));
        append(data, counted);
        append(data, other_set(3));
        auto metadata = read(data);
        ASSERT_TRUE(metadata) << metadata.error().message();
        EXPECT_EQ(metadata->sets.size(), 2u) << shortfall;
    }
}

TEST(HeaderMetadata, PrimerWithin32Triplets) {
    for (auto [fills, found] : {std::pair{31, true}, {32, false}}) {
        Bytes body;
        for (int i = 0; i < fills; ++i) append(body, fill(1));
        append(body, standard_primer());
        append(body, preface(1));
        auto metadata = read(header_partition(body));
        EXPECT_EQ(metadata.has_value(), found) << fills;
        if (!found) {
            EXPECT_EQ(metadata.error().message(), "no primer pack found");
        }
    }
    auto none = read(header_partition(fill(3)));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "no primer pack found");
}

TEST(HeaderMetadata, Failures) {
    Bytes no_root = standard_primer();
    append(no_root, other_set(1));

    Bytes indefinite = standard_primer();
    append(indefinite, ul_bytes(kOtherSetKey));
    indefinite.push_back(0x80);

    Bytes nine_octets = standard_primer();
    append(nine_octets, ul_bytes(kOtherSetKey));
    append(nine_octets, {0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1});

    // 256 MiB + 1 declared in a file of about 1 KB: refused before anything is allocated.
    Bytes too_long = standard_primer();
    append(too_long, ul_bytes(kOtherSetKey));
    append(too_long, ber(kMaxKlvValueLength + 1, 4));
    too_long.resize(1024, 0);

    // A set that runs past the end of the file.
    Bytes past_end = standard_primer();
    append(past_end, ul_bytes(kPrefaceKey));
    append(past_end, ber(1000, 4));

    Bytes short_primer = ul_bytes(kPrimerPackKey);
    append(short_primer, ber(6, 1));
    append(short_primer, {0, 0, 0, 1, 0, 18});

    Ul loose_label = kPartitionPackKey;
    loose_label.bytes[12] = 0x02;

    struct Case {
        const char* name;
        Bytes data;
        std::string message;
    };
    const Case cases[] = {
        {"no Preface", header_partition(no_root), "no root object found in header metadata"},
        {"BER 0x80", header_partition(indefinite, false),
         "KLV error: BER long-form length uses 0 octets; maximum is 8"},
        {"BER 0x89", header_partition(nine_octets, false),
         "KLV error: BER long-form length uses 9 octets; maximum is 8"},
        {"256 MiB + 1", header_partition(too_long, false),
         "KLV error: value length 268435457 bytes exceeds configured maximum 268435456"},
        {"past the end", header_partition(past_end, false),
         "KLV error: I/O error: unexpected end of file"},
        {"primer cut in its first tag", header_partition(short_primer),
         "MXF error: KLV error: I/O error: unexpected end of file"},
        {"empty", {}, "MXF error: no partition pack found within run-in (first 65536 bytes)"},
        // A primer first passes the run-in scan and the decode test, then fails on its kind.
        {"only a primer", standard_primer(), "MXF error: invalid or unexpected partition pack key"},
        {"a label that passes only the run-in scan", klv(loose_label, Bytes(4, 0)),
         "no partition pack found"},
    };
    for (const auto& c : cases) {
        auto metadata = read(c.data);
        ASSERT_FALSE(metadata) << c.name;
        EXPECT_EQ(metadata.error().message(), c.message) << c.name;
    }
}

TEST(HeaderMetadata, UnreadableFile) {
    auto metadata = read_header_metadata("/nonexistent/pelvane/file.mxf");
    ASSERT_FALSE(metadata);
    EXPECT_EQ(metadata.error().message(), "I/O error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace pelvane::mxf
