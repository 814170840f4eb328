// The ranges a reader read, found again by a reader that streams the whole file in chunks of
// any size: the same bytes match, other bytes in a range do not, other bytes outside every range
// go unseen, and a range the stream never reaches whole does not match.
#include "core/storage/range_digest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelvane::storage {
namespace {

std::string sample_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 253);
    return bytes;
}

// The ranges of reads (offset, length) of `bytes`, in the order read.
RangeDigests recorded(const std::string& bytes,
                      const std::vector<std::pair<std::size_t, std::size_t>>& reads) {
    RangeRecorder recorder;
    for (const auto& [offset, length] : reads) recorder.add(offset, bytes.data() + offset, length);
    return recorder.finish();
}

bool streamed_match(const RangeDigests& ranges, const std::string& bytes, std::size_t chunk) {
    RangeCheck check(ranges);
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        check.update(bytes.data() + at, std::min(chunk, bytes.size() - at));
    return check.matches();
}

TEST(RangeDigests, ReadsFoundAgainByAStreamOfAnyChunkSize) {
    const std::string bytes = sample_bytes(10000);
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> reads;
        std::size_t ranges;         // recorded
        std::size_t changed_at;     // where the stream's bytes differ (npos: nowhere)
        std::size_t stream_length;  // of the stream
        bool matches;
    };
    constexpr std::size_t kNowhere = std::string::npos;
    const Case cases[] = {
        {"contiguous reads are one range",
         {{0, 100}, {100, 400}, {500, 1}},
         1,
         kNowhere,
         10000,
         true},
        {"seeks and re-reads, overlapping",
         {{0, 4096}, {9000, 1000}, {100, 50}, {4000, 200}},
         4,
         kNowhere,
         10000,
         true},
        {"a byte changed in a range", {{0, 4096}, {9000, 1000}}, 2, 9999, 10000, false},
        {"a byte changed in an overlapped range", {{0, 300}, {200, 300}}, 2, 450, 10000, false},
        {"a byte changed between ranges goes unseen",
         {{0, 4096}, {9000, 1000}},
         2,
         5000,
         10000,
         true},
        {"a range past the stream's end", {{0, 100}, {9000, 1000}}, 2, kNowhere, 9500, false},
        {"no reads", {}, 0, 7, 10000, true},
    };
    for (const Case& c : cases) {
        const auto ranges = recorded(bytes, c.reads);
        EXPECT_EQ(ranges.size(), c.ranges) << c.name;
        std::string stream = bytes.substr(0, c.stream_length);
        if (c.changed_at != kNowhere) stream[c.changed_at] ^= 0x01;
        for (std::size_t chunk : {1, 7, 100, 4096, 1 << 20}) {
            EXPECT_EQ(streamed_match(ranges, stream, chunk), c.matches)
                << c.name << " in chunks of " << chunk;
        }
    }
}

}  // namespace
}  // namespace pelvane::storage
