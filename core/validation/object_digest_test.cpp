// Digests of objects read in ranged parts: order, limits on parts in flight, the read failures
// (missing, changed between parts, broken part), and the version the header checks read asked
// of every part, against an in-memory object store.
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
    mutable Objects objects;
    std::function<void(Objects&)> after_first_read;
    bool ignore_range = false;
    bool ignore_if_match = false;
    std::optional<std::uint64_t> fail_at_offset;
    mutable std::vector<std::optional<std::string>> if_matches;  // of every read, in order
    mutable std::mutex mutex;
    mutable std::atomic<int> in_flight = 0;
    mutable std::atomic<int> most_in_flight = 0;
    mutable std::atomic<int> reads = 0;

    std::expected<storage::ObjectRange, ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match,
        const std::optional<storage::ListedSize>&) const override {
        const int now = ++in_flight;
        for (int seen = most_in_flight;
             now > seen && !most_in_flight.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto answer = answer_for(key, offset, length, if_match);
        --in_flight;
        if (reads++ == 0 && after_first_read) {
            std::lock_guard lock(mutex);
            after_first_read(objects);
        }
        return answer;
    }

  private:
    std::expected<storage::ObjectRange, ObjectReadFailure> answer_for(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match) const {
        std::lock_guard lock(mutex);
        if_matches.push_back(if_match);
        const auto it = objects.find(key);
        if (it == objects.end())
            return std::unexpected(ObjectReadFailure{ObjectReadFailure::Kind::Missing, "gone"});
        if (if_match && *if_match != it->second.etag && !ignore_if_match)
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
                 DigestAlgorithm algorithm, ObjectReadPlan plan,
                 std::optional<storage::ReadVersion> header_version = std::nullopt) {
    HashProgressTracker tracker;
    const HashFileHandle progress = tracker.register_file(key, 0, algorithm);
    FileHasher hasher;
    DigestJob job{"id", "s3://bucket/" + key, expected, algorithm, key};
    job.header_version = std::move(header_version);
    ObjectRun run;
    run.result = hasher.verify_object(job, progress, source, plan);
    run.bytes_done = progress.bytes_done();
    return run;
}

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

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
        EXPECT_FALSE(run.result) << c.size << "/" << c.part_size << ": " << run.result->message();
        EXPECT_EQ(run.bytes_done, c.size);
        EXPECT_LE(source.most_in_flight.load(), static_cast<int>(c.in_flight)) << c.size;
        const std::uint64_t parts = c.size == 0 ? 1 : (c.size + c.part_size - 1) / c.part_size;
        EXPECT_EQ(source.reads.load(), static_cast<int>(parts)) << c.size;
    }
}

TEST(ObjectDigest, MismatchNamesBothDigests) {
    MemoryObjects source;
    source.objects["k"] = {"abc", "\"e\""};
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
    const std::vector<Case> cases = {
        {"absent", [](MemoryObjects& s) { s.objects.clear(); }, true, ""},
        {"deleted between parts",
         [&](MemoryObjects& s) {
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
        const ObjectRun run =
            verify(source, "k", expected, DigestAlgorithm::Sha1, ObjectReadPlan{10, 3});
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

// The digest verifies the version the header checks read: every part, the first included, asks
// for their entity tag, and a first part of another version (refused, or served by a store that
// ignores If-Match) or of another size is a change since the header checks. A change after the
// first part is one during the digest, as for a local file.
TEST(ObjectDigest, EveryPartIsAskedOfTheVersionTheHeaderChecksRead) {
    const std::string bytes = pattern(100);
    const std::string expected = digest_base64(bytes, DigestAlgorithm::Sha1);
    const std::string between =
        "'s3://bucket/k' changed between its header checks and its digest; verify it again when "
        "nothing writes to the package";
    const std::string during =
        "'s3://bucket/k' changed while its digest was computed; verify it again when nothing "
        "writes to the package";
    struct Case {
        std::string name;
        std::string etag;  // the object's
        std::optional<storage::ObjectVersion> header;
        std::function<void(MemoryObjects&)> setup;
        std::string message;  // empty: verified
    };
    const auto replaced_after_first_read = [](MemoryObjects& s) {
        s.after_first_read = [](MemoryObjects::Objects& o) { o["k"].etag = "\"etag-2\""; };
    };
    const std::vector<Case> cases = {
        {"the version read", "\"etag-1\"", storage::ObjectVersion{"\"etag-1\"", 100}, {}, ""},
        {"no header read", "\"etag-1\"", std::nullopt, {}, ""},
        {"replaced before the digest",
         "\"etag-1\"",
         storage::ObjectVersion{"\"etag-0\"", 100},
         {},
         between},
        {"served by a store that ignores If-Match", "\"etag-1\"",
         storage::ObjectVersion{"\"etag-0\"", 100},
         [](MemoryObjects& s) { s.ignore_if_match = true; }, between},
        {"the header read's size, without entity tags",
         "",
         storage::ObjectVersion{"", 100},
         {},
         ""},
        {"another size than the header read's, without entity tags",
         "",
         storage::ObjectVersion{"", 101},
         {},
         between},
        {"another size than the header read's",
         "\"etag-1\"",
         storage::ObjectVersion{"\"etag-1\"", 99},
         {},
         between},
        {"replaced after the first part", "\"etag-1\"", storage::ObjectVersion{"\"etag-1\"", 100},
         replaced_after_first_read, during},
        {"replaced after the first part, no header read", "\"etag-1\"", std::nullopt,
         replaced_after_first_read, during},
    };
    for (const Case& c : cases) {
        MemoryObjects source;
        source.objects["k"] = {bytes, c.etag};
        if (c.setup) c.setup(source);
        std::optional<storage::ReadVersion> header;
        if (c.header) header = *c.header;
        const ObjectRun run =
            verify(source, "k", expected, DigestAlgorithm::Sha1, ObjectReadPlan{10, 3}, header);
        if (c.message.empty()) {
            EXPECT_FALSE(run.result) << c.name << ": " << run.result->message();
        } else {
            ASSERT_TRUE(run.result && run.result->is<FileValidationError::ChangedDuringHash>())
                << c.name << ": " << (run.result ? run.result->message() : "verified");
            EXPECT_EQ(run.result->message(), c.message) << c.name;
        }
        // Every part asks for the header read's entity tag, the first one included.
        if (c.header && !c.header->etag.empty()) {
            ASSERT_FALSE(source.if_matches.empty()) << c.name;
            for (const auto& asked : source.if_matches) EXPECT_EQ(asked, c.header->etag) << c.name;
        }
    }
}

}  // namespace
}  // namespace pelvane::validation
