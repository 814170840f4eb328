/*
 * Tests for FileHasher's digest checks, for Base64 encoding, and for its findings when a file is
 * unreadable or changes before or while it is hashed. Each test writes files into a ScratchDir and
 * builds a DigestJob. Where needed it installs HashTestHooks through ScopedHooks to run a change
 * partway through, to replace the read call, or to keep the reader thread from starting. It then
 * calls verify with a handle from a HashProgressTracker and inspects the returned optional
 * FileValidationError. Most tests loop over kReadModes, so each finding is checked for both a file
 * read within one ring slot and a file read over many slots.
 */
#include "core/validation/file_hasher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/storage/range_digest.hpp"
#include "core/validation/test_support.hpp"

namespace pelvane::validation {
namespace {

using testing::aged_file;
using testing::ScopedHooks;
using testing::ScratchDir;

// FIPS 180-4 example digests of "abc" and of empty input, in Base64.
constexpr const char* kSha1Abc = "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=";
constexpr const char* kSha256Abc = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
constexpr const char* kSha1Empty = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
constexpr const char* kSha256Empty = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";

// Computes the expected Base64 digest of arbitrary content: EVP_Digest writes up to
// EVP_MAX_MD_SIZE bytes and sets n to the real length, and only those n bytes are encoded. The
// Base64.Rfc4648Vectors test checks the same base64_encode.
std::string sha1_base64(std::string_view content) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(content.data(), content.size(), digest, &n, EVP_sha1(), nullptr);
    return base64_encode(std::span<const std::uint8_t>(digest, n));
}

// Bytes of distinct content, so that a rewritten region changes the digest.
std::string distinct_bytes(std::size_t size) {
    std::string out(size, '\0');
    // Each byte is bits 13 to 20 of i times the constant, computed in size_t, so the bytes vary
    // along the file instead of repeating one value; i = 0 gives a zero byte.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 2654435761u) >> 13);
    return out;
}

// Sizes read in turn by the hashing thread (one buffer or less) and by a reader thread ahead
// of it (several buffers), each also with the reader thread unable to start.
struct ReadMode {
    // Row label used in failure messages.
    const char* name;
    // File size to hash in this mode.
    std::size_t size;
    // Passed to the hooks so the hashing thread must do all reads itself, and must give the same
    // findings.
    bool reader_cannot_start;
};
// "in turn" fits in one slot with 5 bytes to spare; the other two span ten slots, nine full and
// one holding 17 bytes.
constexpr ReadMode kReadModes[] = {
    {"in turn", ReadRing::kSlotSize - 5, false},
    {"ahead", 9 * ReadRing::kSlotSize + 17, false},
    {"ahead, no thread", 9 * ReadRing::kSlotSize + 17, true},
};

// Inputs of length 0 to 6 give each padding case, for example "foob": "foo" gives "Zm9v" and the
// single leftover "b" gives "Yg==". The last entry has an explicit length of 3 so that its
// embedded zero byte is kept, and its high bytes test the top of the alphabet.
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
        // base64_encode takes bytes, so the string_view's chars are viewed as uint8_t without
        // copying.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size());
        EXPECT_EQ(base64_encode(bytes), c.out);
    }
}

// One verify run: `expected` is the Base64 digest put in the job, and `verifies` says whether
// verify must return no error.
struct HashCase {
    const char* name;
    std::string content;
    DigestAlgorithm algorithm;
    std::string expected;
    bool verifies;
};

TEST(FileHasher, VerifiesOrReportsMismatchWithBothDigests) {
    const ScratchDir dir;
    // Larger than one piece, so the loop's piecewise updates are exercised; larger than the
    // read-ahead ring, so its buffers are reused.
    const std::string big(kHashBufferSize * 2 + 17, 'x');
    // Two full passes over the ring plus 17 bytes, so every slot is reused and the last read is
    // partial; distinct bytes make a reused slot with stale data change the digest.
    const std::string ring = distinct_bytes(ReadRing::kSlots * ReadRing::kSlotSize * 2 + 17);
    // "wrongalg" gives the correct SHA-1 of "abc" but asks for SHA-256, so a digest is only
    // accepted under the job's own algorithm; "big" and "ringbad" fail only after reading every
    // byte.
    const HashCase cases[] = {
        {"abc1", "abc", DigestAlgorithm::Sha1, kSha1Abc, true},
        {"abc256", "abc", DigestAlgorithm::Sha256, kSha256Abc, true},
        {"empty1", "", DigestAlgorithm::Sha1, kSha1Empty, true},
        {"empty256", "", DigestAlgorithm::Sha256, kSha256Empty, true},
        {"wrongalg", "abc", DigestAlgorithm::Sha256, kSha1Abc, false},
        {"big", big, DigestAlgorithm::Sha1, "bogus", false},
        {"ring", ring, DigestAlgorithm::Sha1, sha1_base64(ring), true},
        {"ringbad", ring, DigestAlgorithm::Sha1, kSha1Abc, false},
    };
    FileHasher hasher;
    for (const HashCase& c : cases) {
        const auto path = dir.write(c.name, c.content);
        HashProgressTracker tracker;
        const HashFileHandle progress = tracker.register_file(c.name, c.content.size());
        const auto result =
            hasher.verify(DigestJob{"id", path, c.expected, c.algorithm, {}}, progress);
        // Progress reaches the full size even on a mismatch, so the whole file is read before the
        // digests are compared.
        EXPECT_EQ(progress.bytes_done(), c.content.size()) << c.name;
        if (c.verifies) {
            // The streamed message runs only when the expectation fails, which is exactly when
            // result holds an error to dereference.
            EXPECT_FALSE(result.has_value()) << c.name << ": " << result->message();
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.name;
        // The error must be the HashMismatch alternative, not an Io or other variant member.
        const auto* mismatch = std::get_if<FileValidationError::HashMismatch>(&result->value);
        ASSERT_NE(mismatch, nullptr) << c.name;
        EXPECT_EQ(mismatch->expected, c.expected);
        // The computed digest is reported separately from the expected one, not copied from it.
        EXPECT_NE(mismatch->computed, c.expected);
    }
    // The same hasher gives the same answer after a failure: its context is reset per file.
    const auto again =
        hasher.verify(DigestJob{"id", dir.path() / "abc1", kSha1Abc, DigestAlgorithm::Sha1, {}},
                      HashProgressTracker().register_file("abc1", 3));
    EXPECT_FALSE(again.has_value());
}

// Calls hash_file_task directly: content "abc" against the empty input's digest, so the message
// must name both, with the expected digest first and the computed kSha1Abc second.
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

// Each path here fails before or during reading, and the error must be an Io value carrying the
// job's path and the system's text, or a "not a regular file" text naming the file kind.
TEST(FileHasher, IoProblemsNeverBlockAndCarryTheSystemText) {
    const ScratchDir dir;
    const auto fifo = dir.path() / "pipe.mxf";
    // No process ever opens this FIFO for writing, so a blocking open for reading would wait
    // forever; the case finishes only if the hasher does not wait on it.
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
        // Size 0 is registered because none of these paths yields bytes to count.
        const auto result =
            hasher.verify(DigestJob{"id", c.path, kSha1Empty, DigestAlgorithm::Sha1, {}},
                          tracker.register_file("x", 0));
        ASSERT_TRUE(result.has_value()) << c.path;
        const auto* io = std::get_if<FileValidationError::Io>(&result->value);
        ASSERT_NE(io, nullptr) << c.path;
        EXPECT_EQ(io->message, c.message);
        // The reported path is the job's path as given, for example the symlink rather than
        // /proc/self/mem.
        EXPECT_EQ(io->path, c.path);
    }
}

// A change made halfway through hashing must give ChangedDuringHash, including changes that leave
// the bytes already read, or all the bytes, matching the expected digest.
TEST(FileHasher, FileChangedWhileHashedIsNeverVerified) {
    using Change = std::function<void(const std::filesystem::path&)>;
    const struct {
        const char* name;
        Change change;  // empty: the file stays as it is
    } cases[] = {
        {"unchanged", {}},
        {"replaced by rename",
         [](const std::filesystem::path& path) {
             // The same bytes under a new inode: the digest read would still match.
             const std::filesystem::path other = path.string() + ".new";
             // copy_file then rename gives the path a new inode holding identical bytes.
             std::filesystem::copy_file(path, other);
             std::filesystem::rename(other, path);
         }},
        {"overwritten behind the read",
         [](const std::filesystem::path& path) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             const std::string patch(4096, '!');
             // Offset 0 has already been hashed at the halfway point, so the digest of what was
             // read still matches; only the file's metadata shows the write.
             ASSERT_EQ(::pwrite(fd, patch.data(), patch.size(), 0), 4096);
             ::close(fd);
         }},
        {"overwritten, modification time put back",
         [](const std::filesystem::path& path) {
             // Only the change time tells this one.
             struct stat before {};
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "!", 1, 0), 1);
             ::close(fd);
             // Index 0 is the access time, left alone by UTIME_OMIT; index 1 puts the modification
             // time back. The change time cannot be set this way, so it still moves.
             const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"grown",
         [](const std::filesystem::path& path) {
             // Appending makes the size differ from what the hash began with.
             std::ofstream(path, std::ios::binary | std::ios::app) << "more";
         }},
        {"cut short",
         [](const std::filesystem::path& path) {
             // Truncating to half while the read is at the halfway point leaves no bytes past it
             // to read.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
    };
    const ScratchDir dir;
    FileHasher hasher;
    for (const ReadMode& mode : kReadModes) {
        const std::string content = distinct_bytes(mode.size);
        const std::string expected = sha1_base64(content);
        for (const auto& c : cases) {
            // Written anew for each case, since the previous case's change altered, grew or
            // replaced the file.
            const auto path = aged_file(dir, "track.mxf", content);
            // Halfway: behind the read, and before the reader can have reached the end of a
            // file of several buffers.
            ScopedHooks hooks(
                HashTestHooks{content.size() / 2, c.change, nullptr, mode.reader_cannot_start});
            HashProgressTracker tracker;
            const auto result =
                hasher.verify(DigestJob{"id", path, expected, DigestAlgorithm::Sha1, {}},
                              tracker.register_file("track.mxf", content.size()));
            const std::string row = std::string(mode.name) + ", " + c.name;
            // The unchanged row checks that the hooks alone cause no finding.
            if (!c.change) {
                EXPECT_FALSE(result.has_value()) << row << ": " << result->message();
                continue;
            }
            ASSERT_TRUE(result.has_value()) << row;
            // ChangedDuringHash must win even where the digest also differs, as for "grown" and
            // "cut short".
            EXPECT_TRUE(result->is<FileValidationError::ChangedDuringHash>()) << row;
            EXPECT_EQ(result->message(),
                      "'" + path.string() +
                          "' changed while its digest was computed; verify it again when nothing "
                          "writes to the package")
                << row;
        }
    }
}

// The header checks recorded the file they read (fstat of their open file); a digest of any
// other file, or of that one since changed, proves nothing of what they checked, even when the
// PKL's digest is that of the bytes now there.
TEST(FileHasher, FileChangedSinceTheHeaderChecksIsNeverVerified) {
    using Change = std::function<void(const std::filesystem::path&)>;
    // Unlike the previous test, every change here happens before verify starts, and after the stat
    // that stands for the header checks.
    const struct {
        const char* name;
        Change change;  // empty: the file stays as it is
    } cases[] = {
        {"unchanged", {}},
        {"replaced by rename, same bytes",
         [](const std::filesystem::path& path) {
             const std::filesystem::path other = path.string() + ".new";
             std::filesystem::copy_file(path, other);
             std::filesystem::rename(other, path);
         }},
        {"rewritten in place, same size",
         [](const std::filesystem::path& path) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "!", 1, 0), 1);
             ::close(fd);
         }},
        {"rewritten, modification time put back",
         [](const std::filesystem::path& path) {
             struct stat before {};
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "!", 1, 0), 1);
             ::close(fd);
             const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"grown",
         [](const std::filesystem::path& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "more";
         }},
    };
    const ScratchDir dir;
    FileHasher hasher;
    for (const ReadMode& mode : kReadModes) {
        for (const auto& c : cases) {
            const auto path = aged_file(dir, "track.mxf", distinct_bytes(mode.size));
            // This stat is the version the header checks saw; it goes into the job's eighth field
            // through storage::file_version.
            struct stat read {};
            ASSERT_EQ(::stat(path.c_str(), &read), 0);
            if (c.change) c.change(path);
            std::ostringstream now;
            // The expected digest is taken from the bytes now on disk, so the digest always
            // matches and only the recorded version can reject the file.
            now << std::ifstream(path, std::ios::binary).rdbuf();
            const std::string row = std::string(mode.name) + ", " + c.name;
            // Offset 0 with an empty change: no hook runs during hashing, only the read mode is
            // set.
            ScopedHooks hooks(HashTestHooks{0, {}, nullptr, mode.reader_cannot_start});
            HashProgressTracker tracker;
            const auto result = hasher.verify(DigestJob{"id",
                                                        path,
                                                        sha1_base64(now.str()),
                                                        DigestAlgorithm::Sha1,
                                                        {},
                                                        {},
                                                        {},
                                                        storage::file_version(read)},
                                              tracker.register_file("track.mxf", now.str().size()));
            if (!c.change) {
                EXPECT_FALSE(result.has_value()) << row << ": " << result->message();
                continue;
            }
            // The && stops before dereferencing an empty result, so a missing finding fails the
            // assertion instead of crashing.
            ASSERT_TRUE(result && result->is<FileValidationError::ChangedDuringHash>()) << row;
            EXPECT_EQ(result->message(),
                      "'" + path.string() +
                          "' changed between its header checks and its digest; verify it again "
                          "when nothing writes to the package")
                << row;
        }
    }
}

// A rewrite that leaves the file's size and times as the header checks saw them (within one tick
// of a coarse clock) is seen where it touches the bytes they read, and only there.
TEST(FileHasher, BytesTheHeaderChecksReadAreFoundAgain) {
    // Here size and times always match the recorded version, because the stat is taken after the
    // change, so only the recorded byte ranges can reveal it.
    const struct {
        const char* name;
        // `changed_at` 0 is a marker for a byte in the last fifth, at tail + 3; npos means no
        // change.
        std::size_t changed_at;  // in the file's last fifth when past its size
        bool verified;
    } cases[] = {
        {"unchanged", std::string::npos, true},
        {"a byte the header checks read", 100, false},
        {"a byte read again at the end", 0, false},
        {"a byte they never read", 5000, true},
    };
    const ScratchDir dir;
    FileHasher hasher;
    for (const ReadMode& mode : kReadModes) {
        for (const auto& c : cases) {
            const std::string read_bytes = distinct_bytes(mode.size);
            std::string now = read_bytes;
            // Start of the last fifth: for a size of 1000 it is 800, so the header checks read
            // bytes 800 to 999.
            const std::size_t tail = mode.size - mode.size / 5;
            if (c.changed_at != std::string::npos) {
                // XOR with 1 always changes the byte, so the file's digest changes too.
                now[c.changed_at == 0 ? tail + 3 : c.changed_at] ^= 0x01;
            }
            const auto path = aged_file(dir, "track.mxf", now);
            struct stat info {};
            // Stat after writing `now`, so the version matches the changed file exactly.
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            // The header checks read the first 4 KiB and the last fifth of the file.
            storage::RangeRecorder recorder;
            // The recorder is given the bytes as the header checks read them, from read_bytes and
            // not from the changed `now`.
            recorder.add(0, read_bytes.data(), 4096);
            recorder.add(tail, read_bytes.data() + tail, mode.size - tail);
            // The expected digest is that of `now`, so a change outside both ranges, such as at
            // 5000, must still verify.
            DigestJob job{"id", path, sha1_base64(now),           DigestAlgorithm::Sha1, {},
                          {},   {},   storage::file_version(info)};
            job.header_ranges = recorder.finish();
            const std::string row = std::string(mode.name) + ", " + c.name;
            ScopedHooks hooks(HashTestHooks{0, {}, nullptr, mode.reader_cannot_start});
            HashProgressTracker tracker;
            const auto result = hasher.verify(job, tracker.register_file("track.mxf", now.size()));
            if (c.verified) {
                EXPECT_FALSE(result.has_value()) << row << ": " << result->message();
                continue;
            }
            ASSERT_TRUE(result && result->is<FileValidationError::ChangedDuringHash>()) << row;
            EXPECT_EQ(result->message(),
                      "'" + path.string() +
                          "' changed between its header checks and its digest; verify it again "
                          "when nothing writes to the package")
                << row;
        }
    }
}

// The job names the asset by its resolved file plus the link the package names, and any change to
// the link chain or its target during hashing must be reported under the link's name.
TEST(FileHasher, AssetNamedThroughALinkRetargetedWhileHashedIsNeverVerified) {
    namespace fs = std::filesystem;
    struct Files {
        fs::path link, middle, target, other;
    };
    using Change = std::function<void(const Files&)>;
    // Points `link` at `to` in one step, as a tool that replaces links safely does.
    const auto repoint = [](const fs::path& link, const fs::path& to) {
        const fs::path fresh = link.string() + ".new";
        fs::create_symlink(to, fresh);
        fs::rename(fresh, link);
    };
    const struct {
        const char* name;
        bool through_middle;  // link -> middle link -> target
        Change change;        // empty: nothing moves
    } cases[] = {
        {"unchanged", false, {}},
        {"unchanged, two links", true, {}},
        {"retargeted at a copy", false, [&](const Files& f) { repoint(f.link, f.other); }},
        {"removed and made again at a copy", false,
         [](const Files& f) {
             fs::remove(f.link);
             fs::create_symlink(f.other, f.link);
         }},
        {"removed", false, [](const Files& f) { fs::remove(f.link); }},
        {"target replaced by a copy", false,
         [](const Files& f) {
             fs::copy_file(f.target, f.target.string() + "~");
             fs::rename(f.target.string() + "~", f.target);
         }},
        {"middle link retargeted", true, [&](const Files& f) { repoint(f.middle, f.other); }},
    };
    FileHasher hasher;
    for (const ReadMode& mode : kReadModes) {
        const std::string content = distinct_bytes(mode.size);
        for (const auto& c : cases) {
            // A fresh directory per case, because the changes remove, retarget or replace links
            // and files.
            const ScratchDir dir;
            fs::create_directory(dir.path() / "store");
            // The copy holds the same bytes: only the identity check can tell.
            const Files files{dir.path() / "track.mxf", dir.path() / "store/middle.mxf",
                              aged_file(dir, "store/track.mxf", content),
                              aged_file(dir, "store/copy.mxf", content)};
            if (c.through_middle) {
                // Relative targets resolve from each link's own directory: middle's "track.mxf"
                // within store, and the top link's "store/middle.mxf" within dir.
                fs::create_symlink("track.mxf", files.middle);
                fs::create_symlink("store/middle.mxf", files.link);
            } else {
                fs::create_symlink("store/track.mxf", files.link);
            }
            // The job hashes this canonical path, so the link itself is only given to verify as
            // the sixth DigestJob field.
            const fs::path resolved = fs::canonical(files.link);
            ASSERT_EQ(resolved, fs::canonical(files.target));
            Change change = c.change;
            ScopedHooks hooks(HashTestHooks{content.size() / 2,
                                            [&](const fs::path& path) {
                                                // The hook receives the path being hashed; the
                                                // change fires only when that path is the resolved
                                                // target.
                                                if (change && path == resolved) change(files);
                                            },
                                            nullptr, mode.reader_cannot_start});
            HashProgressTracker tracker;
            const auto result = hasher.verify(
                DigestJob{
                    "id", resolved, sha1_base64(content), DigestAlgorithm::Sha1, {}, files.link},
                tracker.register_file("track.mxf", content.size()));
            const std::string row = std::string(mode.name) + ", " + c.name;
            if (!c.change) {
                EXPECT_FALSE(result.has_value()) << row << ": " << result->message();
                continue;
            }
            ASSERT_TRUE(result.has_value()) << row;
            EXPECT_TRUE(result->is<FileValidationError::ChangedDuringHash>()) << row;
            // Named as the package names it, not by the file the link led to.
            EXPECT_EQ(result->message(),
                      "'" + files.link.string() +
                          "' changed while its digest was computed; verify it again when nothing "
                          "writes to the package")
                << row;
        }
    }
}

// Fails reads with EIO once `read_budget` bytes have been read, as a disk failing mid-file.
std::atomic<std::uint64_t> read_budget = 0;
// Reads at most the remaining budget, so reading stops exactly at it: with a budget of 300 and a
// 4096-byte request it reads up to 300 bytes, and the next call fails with EIO. The budget is
// atomic because the reader thread may call this.
ssize_t read_then_fail(int fd, void* buffer, std::size_t count) {
    const std::uint64_t left = read_budget.load();
    if (left == 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t n = ::read(fd, buffer, std::min<std::uint64_t>(count, left));
    // EOF (0) and errors (-1) leave the budget unchanged.
    if (n > 0) read_budget -= static_cast<std::uint64_t>(n);
    return n;
}

TEST(FileHasher, ReadErrorMidFileIsTheSameFindingWhoeverReads) {
    const ScratchDir dir;
    FileHasher hasher;
    for (const ReadMode& mode : kReadModes) {
        const std::string content = distinct_bytes(mode.size);
        const auto path = aged_file(dir, "track.mxf", content);
        // Inside a piece and inside a buffer: the bytes before the failure are still counted.
        const std::uint64_t good = content.size() / 2 + 100;
        // Reset for each mode, because the previous mode used it up.
        read_budget = good;
        ScopedHooks hooks(HashTestHooks{0, {}, read_then_fail, mode.reader_cannot_start});
        HashProgressTracker tracker;
        const HashFileHandle progress = tracker.register_file("track.mxf", content.size());
        const auto result = hasher.verify(
            DigestJob{"id", path, sha1_base64(content), DigestAlgorithm::Sha1, {}}, progress);
        ASSERT_TRUE(result.has_value()) << mode.name;
        EXPECT_EQ(result->message(),
                  "IO error reading id (" + path.string() + "): Input/output error")
            << mode.name;
        // Progress stops at exactly the bytes read before the failure, whichever thread read them.
        EXPECT_EQ(progress.bytes_done(), good) << mode.name;
    }
    // The hasher is whole again for the next file.
    const std::string content = distinct_bytes(3 * ReadRing::kSlotSize);
    const auto path = aged_file(dir, "next.mxf", content);
    EXPECT_FALSE(hasher
                     .verify(DigestJob{"id", path, sha1_base64(content), DigestAlgorithm::Sha1, {}},
                             HashProgressTracker().register_file("next.mxf", content.size()))
                     .has_value());
}

}  // namespace
}  // namespace pelvane::validation
