// Digests of objects read in ranged parts: order, limits on parts in flight, and the read
// failures (missing, changed between parts, broken part) against an in-memory object store.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "core/validation/file_hasher.hpp"

namespace pelvane::validation {
namespace {

using storage::ObjectReadFailure;
using storage::ObjectSource;

// Uses SHA-256 when asked and SHA-1 otherwise, as base64 of the raw digest, the form the expected
// digest takes in a DigestJob.
std::string digest_base64(const std::string& bytes, DigestAlgorithm algorithm) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length,
               algorithm == DigestAlgorithm::Sha256 ? EVP_sha256() : EVP_sha1(), nullptr);
    return base64_encode(std::span<const std::uint8_t>(digest, length));
}

// Objects held in memory; `after_first_read` runs once, after the first read, to change the
// store under a reader. Counts reads in flight at once.
class MemoryObjects final : public ObjectSource {
  public:
    struct Object {
        std::string bytes;
        std::string etag;
    };
    using Objects = std::map<std::string, Object>;
    // Mutable and guarded by mutex, so after_first_read can change the store from inside the const
    // read.
    mutable Objects objects;
    std::function<void(Objects&)> after_first_read;
    // Every request gets the whole object, whatever its offset and length.
    bool ignore_range = false;
    // The part starting at exactly this offset fails as Unreadable every time it is asked.
    std::optional<std::uint64_t> fail_at_offset;
    mutable std::mutex mutex;
    mutable std::atomic<int> in_flight = 0;
    mutable std::atomic<int> most_in_flight = 0;
    mutable std::atomic<int> reads = 0;

    std::expected<storage::ObjectRange, ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match,
        const std::optional<storage::ListedSize>&) const override {
        // Raises most_in_flight to the number of reads now open; the 2 ms sleep keeps each read
        // open long enough for parallel parts to overlap and be seen.
        const int now = ++in_flight;
        for (int seen = most_in_flight;
             now > seen && !most_in_flight.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto answer = answer_for(key, offset, length, if_match);
        // Decremented before the hook runs, so the hook's work is not counted as a read in flight.
        --in_flight;
        // Only the read that takes reads from 0 runs the hook, after its own answer was formed.
        // The first part therefore sees the original object, and answers formed after the hook see
        // the change.
        if (reads++ == 0 && after_first_read) {
            std::lock_guard lock(mutex);
            after_first_read(objects);
        }
        return answer;
    }

  private:
    // Checks run in order: an absent key, then a stale if_match, then a failing offset. A range
    // starting at or past the end gives no bytes but the whole size and tag.
    std::expected<storage::ObjectRange, ObjectReadFailure> answer_for(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match) const {
        std::lock_guard lock(mutex);
        const auto it = objects.find(key);
        if (it == objects.end())
            return std::unexpected(ObjectReadFailure{ObjectReadFailure::Kind::Missing, "gone"});
        if (if_match && *if_match != it->second.etag)
            return std::unexpected(ObjectReadFailure{ObjectReadFailure::Kind::Changed, "changed"});
        if (fail_at_offset && *fail_at_offset == offset)
            return std::unexpected(
                ObjectReadFailure{ObjectReadFailure::Kind::Unreadable, "S3 read failed: timeout"});
        const std::string& bytes = it->second.bytes;
        storage::ObjectRange range{{}, bytes.size(), it->second.etag};
        if (ignore_range) {
            range.bytes = bytes;
        } else if (offset < bytes.size()) {
            range.bytes = bytes.substr(offset, length);
        }
        return range;
    }
};

struct ObjectRun {
    std::optional<FileValidationError> result;
    std::uint64_t bytes_done = 0;
};

ObjectRun verify(const MemoryObjects& source, const std::string& key, const std::string& expected,
           DigestAlgorithm algorithm, ObjectReadPlan plan) {
    HashProgressTracker tracker;
    const HashFileHandle progress = tracker.register_file(key, 0, algorithm);
    FileHasher hasher;
    const DigestJob job{"id", "s3://bucket/" + key, expected, algorithm, key};
    ObjectRun run;
    run.result = hasher.verify_object(job, progress, source, plan);
    run.bytes_done = progress.bytes_done();
    return run;
}

// Deterministic bytes that vary along the object: byte 8 is (1048 + 1) & 0xff = 25.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

// Each case hashes a patterned object in parts. It must verify, report every byte as done, never
// exceed its parts in flight, and read each part once.
TEST(ObjectDigest, PartsAreHashedInOrderWithABoundedNumberInFlight) {
    struct Case {
        std::size_t size;
        std::uint64_t part_size;
        std::size_t in_flight;
        DigestAlgorithm algorithm;
    };
    const Case cases[] = {
        {0, 4, 4, DigestAlgorithm::Sha1},       {1, 4, 4, DigestAlgorithm::Sha1},
        {4, 4, 4, DigestAlgorithm::Sha256},     {5, 4, 4, DigestAlgorithm::Sha1},
        {1000, 7, 4, DigestAlgorithm::Sha256},  {1000, 7, 1, DigestAlgorithm::Sha1},
        {4096, 1024, 8, DigestAlgorithm::Sha1},
    };
    for (const Case& c : cases) {
        MemoryObjects source;
        const std::string bytes = pattern(c.size);
        source.objects["k"] = {bytes, "\"etag-1\""};
        const ObjectRun run = verify(source, "k", digest_base64(bytes, c.algorithm), c.algorithm,
                               ObjectReadPlan{c.part_size, c.in_flight});
        // The streamed message is evaluated only when the expectation fails, which is when result
        // holds a finding.
        EXPECT_FALSE(run.result) << c.size << "/" << c.part_size << ": " << run.result->message();
        EXPECT_EQ(run.bytes_done, c.size);
        EXPECT_LE(source.most_in_flight.load(), static_cast<int>(c.in_flight)) << c.size;
        // An empty object still takes one read; otherwise parts round up, so 5 bytes in 4-byte
        // parts is 2 reads and 1000 bytes in 7-byte parts is 143.
        const std::uint64_t parts = c.size == 0 ? 1 : (c.size + c.part_size - 1) / c.part_size;
        EXPECT_EQ(source.reads.load(), static_cast<int>(parts)) << c.size;
    }
}

TEST(ObjectDigest, MismatchNamesBothDigests) {
    MemoryObjects source;
    source.objects["k"] = {"abc", "\"e\""};
    // "abc" is read in parts of 2 and 1 bytes; the finding must carry the computed digest, which
    // differs from the expected one passed here.
    const ObjectRun run = verify(source, "k", "2jmj7l5rSw0yVb/vlWAYkK/YBwk=", DigestAlgorithm::Sha1,
                           ObjectReadPlan{2, 4});
    ASSERT_TRUE(run.result);
    ASSERT_TRUE(run.result->is<FileValidationError::HashMismatch>());
    EXPECT_EQ(std::get<FileValidationError::HashMismatch>(run.result->value).computed,
              "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

// A store that ignores Range answers the first request with the whole object: nothing more is
// asked and the digest covers every byte.
TEST(ObjectDigest, WholeObjectAnswerIsHashedOnce) {
    MemoryObjects source;
    source.ignore_range = true;
    const std::string bytes = pattern(100);
    source.objects["k"] = {bytes, ""};
    const ObjectRun run = verify(source, "k", digest_base64(bytes, DigestAlgorithm::Sha1),
                           DigestAlgorithm::Sha1, ObjectReadPlan{10, 4});
    EXPECT_FALSE(run.result);
    // A plan of 10-byte parts over 100 bytes would need ten reads, yet only one is made.
    EXPECT_EQ(source.reads.load(), 1);
}

TEST(ObjectDigest, ReadFailuresBecomeTheirFindings) {
    const std::string bytes = pattern(100);
    const std::string expected = digest_base64(bytes, DigestAlgorithm::Sha1);
    struct Case {
        std::string name;
        std::function<void(MemoryObjects&)> setup;
        bool missing;  // MissingFile rather than Io
        std::string message;
    };
    // With 10-byte parts and 3 in flight over 100 bytes, offset 50 is the sixth of ten parts and
    // offset 0 the first. Both of these, a replacement and a deletion after the first part all end
    // as Io with the message shown. Only an object absent from the start is MissingFile.
    const std::vector<Case> cases = {
        {"absent", [](MemoryObjects& s) { s.objects.clear(); }, true, ""},
        {"replaced between parts",
         [&](MemoryObjects& s) {
             // The replacement carries a new tag, so later parts that ask with the first tag
             // answer Changed.
             s.after_first_read = [](MemoryObjects::Objects& o) { o["k"] = {"new", "\"etag-2\""}; };
         },
         false, "the object changed during the read (its entity tag no longer matches)"},
        {"deleted between parts",
         [&](MemoryObjects& s) {
             // An object missing after its first part is an Io finding, unlike an object absent
             // from the start.
             s.after_first_read = [](MemoryObjects::Objects& o) { o.clear(); };
         },
         false, "the object was deleted during the read"},
        {"a part keeps failing", [](MemoryObjects& s) { s.fail_at_offset = 50; }, false,
         "S3 read failed: timeout"},
        {"the first part fails", [](MemoryObjects& s) { s.fail_at_offset = 0; }, false,
         "S3 read failed: timeout"},
    };
    for (const Case& c : cases) {
        MemoryObjects source;
        source.objects["k"] = {bytes, "\"etag-1\""};
        c.setup(source);
        const ObjectRun run = verify(source, "k", expected, DigestAlgorithm::Sha1, ObjectReadPlan{10, 3});
        ASSERT_TRUE(run.result) << c.name;
        if (c.missing) {
            EXPECT_TRUE(run.result->is<FileValidationError::MissingFile>()) << c.name;
            EXPECT_EQ(run.result->message(), "Missing file for id: s3://bucket/k");
        } else {
            ASSERT_TRUE(run.result->is<FileValidationError::Io>()) << c.name;
            EXPECT_EQ(std::get<FileValidationError::Io>(run.result->value).message, c.message)
                << c.name;
        }
    }
}

}  // namespace
}  // namespace pelvane::validation
