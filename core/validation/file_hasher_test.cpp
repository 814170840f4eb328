#include "core/validation/file_hasher.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/validation/test_support.hpp"

namespace pelvane::validation {
namespace {

using testing::ScratchDir;

// FIPS 180-4 example digests of "abc" and of empty input, in Base64.
constexpr const char* kSha1Abc = "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=";
constexpr const char* kSha256Abc = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
constexpr const char* kSha1Empty = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
constexpr const char* kSha256Empty = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";

TEST(Base64, Rfc4648Vectors) {
    const struct {
        std::string_view in;
        const char* out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {std::string_view("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& c : cases) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size());
        EXPECT_EQ(base64_encode(bytes), c.out);
    }
}

struct HashCase {
    const char* name;
    std::string content;
    DigestAlgorithm algorithm;
    std::string expected;
    bool verifies;
};

TEST(FileHasher, VerifiesOrReportsMismatchWithBothDigests) {
    const ScratchDir dir;
    // Larger than one buffer, so the loop's piecewise updates are exercised.
    const std::string big(kHashBufferSize * 2 + 17, 'x');
    const HashCase cases[] = {
        {"abc1", "abc", DigestAlgorithm::Sha1, kSha1Abc, true},
        {"abc256", "abc", DigestAlgorithm::Sha256, kSha256Abc, true},
        {"empty1", "", DigestAlgorithm::Sha1, kSha1Empty, true},
        {"empty256", "", DigestAlgorithm::Sha256, kSha256Empty, true},
        {"wrongalg", "abc", DigestAlgorithm::Sha256, kSha1Abc, false},
        {"big", big, DigestAlgorithm::Sha1, "bogus", false},
    };
    FileHasher hasher;
    for (const HashCase& c : cases) {
        const auto path = dir.write(c.name, c.content);
        HashProgressTracker tracker;
        const HashFileHandle progress = tracker.register_file(c.name, c.content.size());
        const auto result = hasher.verify(DigestJob{"id", path, c.expected, c.algorithm, {}}, progress);
        EXPECT_EQ(progress.bytes_done(), c.content.size()) << c.name;
        if (c.verifies) {
            EXPECT_FALSE(result.has_value()) << c.name << ": " << result->message();
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.name;
        const auto* mismatch = std::get_if<FileValidationError::HashMismatch>(&result->value);
        ASSERT_NE(mismatch, nullptr) << c.name;
        EXPECT_EQ(mismatch->expected, c.expected);
        EXPECT_NE(mismatch->computed, c.expected);
    }
    // The same hasher gives the same answer after a failure: its context is reset per file.
    const auto again =
        hasher.verify(DigestJob{"id", dir.path() / "abc1", kSha1Abc, DigestAlgorithm::Sha1, {}},
                      HashProgressTracker().register_file("abc1", 3));
    EXPECT_FALSE(again.has_value());
}

TEST(FileHasher, HashMismatchTextShowsComputedDigest) {
    const ScratchDir dir;
    const auto path = dir.write("cpl.xml", "abc");
    HashProgressTracker tracker;
    const auto result = hash_file_task(DigestJob{"id", path, kSha1Empty, DigestAlgorithm::Sha1, {}},
                                       tracker.register_file("cpl.xml", 3));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->message(), "Hash mismatch for id (" + path.string() + "): expected " +
                                     kSha1Empty + ", got " + kSha1Abc);
}

TEST(FileHasher, IoProblemsNeverBlockAndCarryTheSystemText) {
    const ScratchDir dir;
    const auto fifo = dir.path() / "pipe.mxf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /proc/self/mem is a "regular" file whose read at offset 0 fails, also for root.
    const auto unreadable = dir.path() / "unreadable.mxf";
    std::filesystem::create_symlink("/proc/self/mem", unreadable);
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {dir.path() / "absent.mxf", "No such file or directory"},
        {fifo, "not a regular file (FIFO)"},
        {dir.path(), "not a regular file (directory)"},
        {"/dev/null", "not a regular file (character device)"},
        {unreadable, "Input/output error"},
    };
    FileHasher hasher;
    for (const auto& c : cases) {
        HashProgressTracker tracker;
        const auto result =
            hasher.verify(DigestJob{"id", c.path, kSha1Empty, DigestAlgorithm::Sha1, {}},
                          tracker.register_file("x", 0));
        ASSERT_TRUE(result.has_value()) << c.path;
        const auto* io = std::get_if<FileValidationError::Io>(&result->value);
        ASSERT_NE(io, nullptr) << c.path;
        EXPECT_EQ(io->message, c.message);
        EXPECT_EQ(io->path, c.path);
    }
}

}  // namespace
}  // namespace pelvane::validation
