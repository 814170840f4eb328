// `pelvane validate` speaks only of bytes that were checked: a track file or a CPL deleted,
// hidden or swapped between the package's checks and its digest, in a folder or on a store that
// sends entity tags on some answers only or on none, is named and never verified; an unchanged
// one on such a store is verified.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/run.hpp"
#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"
#include "core/storage/fs_storage.hpp"
#include "core/storage/test_support.hpp"
#include "core/validation/pass_test_hooks.hpp"

namespace pelvane::cli::checked_bytes_test {
namespace {

namespace fs = std::filesystem;
using storage::testing::HostileStore;
using storage::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kVideo = "VIDEO_6ed567b7-c030-46d6-9c1c-0f09bab4b962.mxf";
const std::string kAudio = "AUDIO_b285d8f3-0294-4207-8ea8-4f0b72314213.mxf";
const std::string kCpl = "CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml";
const std::string kPkl = "PKL_52f61ec0-1517-49b7-a8e2-941c0200c69a.xml";
const std::string kDark = "DARK.mxf";

// Reads a file of the sample package from the source tree.
std::string sample(const std::string& name) {
    return testing::read_file(testing::source_path("examples/ht-imp") + "/" + name);
}

// The same size, other bytes: the track file's operational pattern made OP2a, and the CPL's
// closing tag made one that does not close it.
std::string op2a(std::string bytes) {
    // One byte is overwritten in place, so the size stays the same and only the content and digest
    // differ.
    bytes[84 + 12] = 0x02;
    return bytes;
}
std::string broken_cpl(std::string text) {
    // Needs the sample's closing tag, since a missing tag gives npos and replace throws. The
    // replacement has the same 22 characters, so the size is unchanged.
    const auto at = text.rfind("</CompositionPlaylist>");
    text.replace(at, 22, "</CompositionPlaylisT>");
    return text;
}

// A copy of the sample package whose packing list is made for `audio`, `video` and `cpl`.
void copy_sample(const fs::path& dir, const std::string& audio, const std::string& video,
                 const std::string& cpl) {
    for (const auto& entry : fs::directory_iterator(testing::source_path("examples/ht-imp")))
        fs::copy_file(entry.path(), dir / entry.path().filename());
    // Only the packing list changes: for each of the three files whose wanted bytes differ from
    // the sample, the sample's SHA-1 is swapped for the wanted one. The files on disk stay the
    // sample's bytes, so a later write must bring the wanted bytes.
    for (const auto& [name, bytes] : {std::pair{kAudio, audio}, {kVideo, video}, {kCpl, cpl}}) {
        const std::string read = sample(name);
        if (bytes != read)
            testing::replace_in(dir / kPkl, testing::pkl_sha1(read), testing::pkl_sha1(bytes));
    }
}

// Adds a track file whose header metadata holds a dark set of 1.5 MiB, so that its header is
// read over two windows of a store.
void add_dark_track_file(const fs::path& dir) {
    std::string bytes =
        testing::read_file(testing::source_path("core/mxf/testdata/ffmpeg/op1a_j2k.mxf"));
    // kDarkBytes is 3 << 19 = 1572864 bytes, the 1.5 MiB of the set; the triplet goes in at byte
    // 2560.
    constexpr std::size_t kFirstSet = 2560;
    constexpr std::uint32_t kDarkBytes = 3 << 19;
    // The triplet is a 16-byte key, then 0x84 followed by exactly four length bytes. The loop
    // writes those bytes big-endian with shifts 24, 16, 8 and 0.
    std::string triplet("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0e\x7f\x01\x01\x01\x01\x01\x00", 16);
    triplet.push_back('\x84');
    for (int shift = 24; shift >= 0; shift -= 8)
        triplet.push_back(static_cast<char>(kDarkBytes >> shift));
    // HeaderByteCount: bytes 32 to 39 of the partition pack's value, which starts at 20.
    std::uint64_t count = 0;
    // Reads the eight bytes 52 to 59 big-endian and grows the count by the triplet (16 + 1 + 4 =
    // 21) plus 1572864 bytes. It writes the count back from byte 59 down, and the unsigned index
    // stops after byte 52.
    for (std::size_t i = 52; i < 60; ++i) count = count << 8 | static_cast<std::uint8_t>(bytes[i]);
    count += triplet.size() + kDarkBytes;
    for (std::size_t i = 59; i >= 52; --i, count >>= 8) bytes[i] = static_cast<char>(count);
    // The header byte count is updated before the insertion, while its offsets still hold, and
    // then covers the inserted bytes.
    bytes.insert(kFirstSet, triplet + std::string(kDarkBytes, '\0'));
    testing::write_file(dir / kDark, bytes);
    // The new file is listed in the asset map and in the packing list with the SHA-1 and size of
    // its changed bytes, so it is a fourth asset to verify.
    const std::string id = "urn:uuid:0da4c000-0000-4000-8000-000000000001";
    testing::replace_in(dir / "ASSETMAP.xml", "</AssetList>",
                        "<Asset><Id>" + id + "</Id><ChunkList><Chunk><Path>" + kDark +
                            "</Path></Chunk></ChunkList></Asset></AssetList>");
    testing::replace_in(
        dir / kPkl, "</AssetList>",
        fmt::format("<Asset><Id>{}</Id><Hash>{}</Hash><Size>{}</Size><Type>application/mxf"
                    "</Type><OriginalFileName>{}</OriginalFileName><HashAlgorithm "
                    "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/></Asset></AssetList>",
                    id, testing::pkl_sha1(bytes), bytes.size(), kDark));
}

// Runs the command in this process with `hooks` between its passes, its output captured.
testing::RunResult run_here(const std::vector<std::string>& args,
                            const validation::PassTestHooks& hooks) {
    // Redirects the process's stdout and stderr descriptors to files so that run() is captured
    // in-process. Pending buffered output is flushed first so it does not land in the files, and
    // std::cout and stdio are flushed again before the saved descriptors are restored.
    const TempDir streams;
    const fs::path out = streams.path() / "out";
    const fs::path err = streams.path() / "err";
    // Builds an argv like main receives: "pelvane" first and a null pointer last. The pointers
    // point into `words`, which must outlive the call.
    std::vector<std::string> words{"pelvane"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = ::dup(STDOUT_FILENO);
    const int saved_err = ::dup(STDERR_FILENO);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::close(out_fd);
    ::close(err_fd);
    // The hooks are global and point at the caller's object, so they are cleared right after the
    // run.
    validation::set_pass_test_hooks(&hooks);
    const int status = run(static_cast<int>(words.size()), argv.data());
    validation::set_pass_test_hooks(nullptr);
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_out);
    ::close(saved_err);
    return testing::RunResult{status, testing::read_file(out), testing::read_file(err)};
}

// Moves `name` out of the package, into `away`.
void move_away(const fs::path& dir, const std::string& name, const fs::path& away) {
    // A rename, so the file leaves the package yet can be brought back by a later step.
    fs::rename(dir / name, away / name);
}

TEST(CheckedBytes, AFolderChangedBetweenItsChecksAndItsDigestIsNeverValid) {
    using Change = std::function<void(const fs::path& package, const fs::path& away)>;
    // Message tails begin after the quoted path, which is why each opens with the closing quote.
    const std::string gone = kAudio +
                             "' was present for the package's checks and is missing at its "
                             "digest; verify it again when nothing writes to the package";
    const std::string unread =
        kAudio + "' could not be read by its header checks; it is not verified";
    const auto write_later_audio = [](const fs::path& package, const fs::path&) {
        testing::write_file(package / kAudio, op2a(sample(kAudio)));
    };
    // made_for_later makes the packing list describe the OP2a audio and the broken CPL, so only
    // bytes written during the run match it. The two Change hooks run through PassTestHooks.
    // present and absent are substrings of stdout.
    struct Case {
        const char* name;
        bool made_for_later;  // the packing list holds the digests of the later bytes
        Change before_header_pass;
        Change before_digest;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        std::vector<std::string> extra_args{};
        Change during_cpl_read{};  // once the CPL's bytes are read, before its read ends
    };
    // Only "nothing changes" has no absent texts, so the status check expects 0 there and 1
    // everywhere else. With --skip-hashes no digest runs, so no FileChangedDuringHash appears even
    // though the file comes back.
    const Case cases[] = {
        {"nothing changes", false, {}, {}, {"ok  3/3 asset hashes verified", "\nvalid\n"}, {}},
        {"a track file moved away after its header checks",
         false,
         {},
         [](const fs::path& package, const fs::path& away) { move_away(package, kAudio, away); },
         {"PELVANE:Package/FileChangedDuringHash", gone},
         {"\nvalid\n"}},
        {"a track file replaced by a directory after its header checks",
         false,
         {},
         [](const fs::path& package, const fs::path&) {
             // The path still exists, but as a directory, which the digest must treat as gone.
             fs::remove(package / kAudio);
             fs::create_directory(package / kAudio);
         },
         {"PELVANE:Package/FileChangedDuringHash", gone},
         {"\nvalid\n"}},
        {"a track file away at its header checks, back with other bytes",
         true,
         [](const fs::path& package, const fs::path& away) { move_away(package, kAudio, away); },
         write_later_audio,
         {"PELVANE:Mxf/OpenFailed", kAudio + ": No such file or directory (os error 2)", unread,
          kAudio + " \u2014 not read by its header checks"},
         {"\nvalid\n", kAudio + " \u2014 SHA-1 verified"}},
        {"a track file a directory at its header checks, back with other bytes",
         true,
         [](const fs::path& package, const fs::path& away) {
             // At the header checks the path is a directory; before the digest it becomes a file
             // whose bytes match the packing list, which must still not be verified.
             move_away(package, kAudio, away);
             fs::create_directory(package / kAudio);
         },
         [&](const fs::path& package, const fs::path& away) {
             fs::remove(package / kAudio);
             write_later_audio(package, away);
         },
         {"PELVANE:Mxf/OpenFailed", kAudio + ": not a regular file (directory)", unread},
         {"\nvalid\n", kAudio + " \u2014 SHA-1 verified"}},
        {"a track file a dangling link at its header checks, back with other bytes",
         true,
         [](const fs::path& package, const fs::path& away) {
             // A link to a name that does not exist, so opening it fails like a missing file.
             move_away(package, kAudio, away);
             fs::create_symlink("nowhere.mxf", package / kAudio);
         },
         [&](const fs::path& package, const fs::path& away) {
             fs::remove(package / kAudio);
             write_later_audio(package, away);
         },
         {"PELVANE:Mxf/OpenFailed", kAudio + ": No such file or directory (os error 2)", unread},
         {"\nvalid\n", kAudio + " \u2014 SHA-1 verified"}},
        {"a track file away at its header checks, without digests",
         true,
         [](const fs::path& package, const fs::path& away) { move_away(package, kAudio, away); },
         write_later_audio,
         {"PELVANE:Mxf/OpenFailed", kAudio + ": No such file or directory (os error 2)"},
         {"\nvalid\n", "FileChangedDuringHash"},
         {"--skip-hashes"}},
        {"a CPL replaced after its read by a broken one the packing list was made for",
         true,
         {},
         [](const fs::path& package, const fs::path&) {
             // The replacement matches the packing list, yet the expectations want a mismatch and
             // no parse error. So the CPL's digest comes from the bytes its read took, not from a
             // later read.
             testing::write_file(package / kCpl, broken_cpl(sample(kCpl)));
         },
         {kCpl + " \u2014 hash mismatch", "FILE-HASH-ERROR"},
         {"\nvalid\n", kCpl + " \u2014 SHA-1 verified", "XmlAssetParseError"}},
        {"a CPL rewritten while it is read to the one the packing list was made for",
         true,
         {},
         {},
         {"PELVANE:Package/FileChangedDuringHash",
          kCpl + "' changed while it was read; verify it again when nothing writes to the package",
          kCpl + " \u2014 changed while hashed"},
         {"\nvalid\n", kCpl + " \u2014 SHA-1 verified"},
         {},
         [](const fs::path& package, const fs::path&) {
             // Fired by the file-read hook while the CPL is being read, so the digest sees the
             // file change under it.
             testing::write_file(package / kCpl, broken_cpl(sample(kCpl)));
         }},
    };
    // Each case gets fresh directories. The package path is made canonical so the command and the
    // hooks use one absolute path without links.
    for (const Case& c : cases) {
        const TempDir made;
        const TempDir away;
        const fs::path package = fs::canonical(made.path());
        copy_sample(package, c.made_for_later ? op2a(sample(kAudio)) : sample(kAudio),
                    sample(kVideo), c.made_for_later ? broken_cpl(sample(kCpl)) : sample(kCpl));
        validation::PassTestHooks hooks;
        // The hook lambdas capture `c`, `package` and `away` by reference; all of them outlive
        // run_here.
        if (c.before_header_pass)
            hooks.before_header_pass = [&] { c.before_header_pass(package, away.path()); };
        if (c.before_digest) hooks.before_digest = [&] { c.before_digest(package, away.path()); };
        std::vector<std::string> args{"validate", package.string()};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        // Called for every file read; it acts only on the CPL, and only in cases that set
        // during_cpl_read.
        const std::function<void(const std::string&)> on_read = [&](const std::string& path) {
            if (c.during_cpl_read && path.ends_with(kCpl)) c.during_cpl_read(package, away.path());
        };
        // A global hook like the pass hooks, cleared once the run returns.
        storage::set_file_read_test_hook(&on_read);
        const auto result = run_here(args, hooks);
        storage::set_file_read_test_hook(nullptr);
        EXPECT_EQ(result.status, c.absent.empty() ? 0 : 1) << c.name << "\n" << result.out;
        for (const auto& text : c.present)
            EXPECT_THAT(result.out, HasSubstr(text)) << c.name << "\n" << result.out;
        for (const auto& text : c.absent)
            EXPECT_THAT(result.out, Not(HasSubstr(text))) << c.name << "\n" << result.out;
    }
}

// One expectation row: the bucket to validate, and the texts its output must and must not hold.
struct StoreRow {
    std::string bucket;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// Runs every row against one store at once, each in its own process.
void run_rows(const HostileStore& store, const std::vector<StoreRow>& rows) {
    // Every row uses the same store environment and a scratch home directory. The runs start
    // concurrently, each copying its bucket name and sharing `options`, which stays alive until
    // every future is read. Results are checked in row order; the exit status is not checked here.
    const TempDir home;
    testing::RunOptions options;
    for (const auto& [var, value] : store.env(home.path()).vars)
        options.env.emplace_back(var, value);
    std::vector<std::future<testing::RunResult>> runs;
    for (const auto& row : rows) {
        runs.push_back(std::async(std::launch::async, [&options, bucket = row.bucket] {
            return testing::run_pelvane({"validate", "s3://" + bucket + "/pkg"}, options);
        }));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StoreRow& row = rows[i];
        const auto result = runs[i].get();
        for (const auto& text : row.present)
            EXPECT_THAT(result.out, HasSubstr(text)) << row.bucket << "\n" << result.out;
        for (const auto& text : row.absent)
            EXPECT_THAT(result.out, Not(HasSubstr(text))) << row.bucket << "\n" << result.out;
    }
}

// Stores that send no entity tag, or none on a track file's first answer: unchanged objects are
// verified, and a header read whose windows come with a tag and without one is a changed object.
TEST(CheckedBytesOnStores, UnchangedObjectsAreVerifiedWhateverTheTags) {
    // If the runs hang, SIGALRM ends the test process after 180 seconds; alarm(0) cancels it.
    alarm(180);
    const TempDir folder;
    copy_sample(folder.path(), sample(kAudio), sample(kVideo), sample(kCpl));
    add_dark_track_file(folder.path());
    const HostileStore store(folder.path().string());
    const std::string verified = " \u2014 SHA-1 verified";
    // Four hashes, because DARK.mxf is the fourth asset. Its header spans two windows, so on
    // "untagged-first-mxf" it is refused while the other three assets are verified.
    run_rows(store, {
                        {"plain", {"ok  4/4 asset hashes verified"}, {"FileChangedDuringHash"}},
                        {"untagged", {"ok  4/4 asset hashes verified"}, {"FileChangedDuringHash"}},
                        {"untagged-first-mxf",
                         {kVideo + verified, kAudio + verified, kCpl + verified,
                          "Could not open MXF file s3://untagged-first-mxf/pkg/" + kDark +
                              ": the object changed during the read",
                          "'s3://untagged-first-mxf/pkg/" + kDark +
                              "' could not be read by its header checks; it is not verified",
                          kDark + " \u2014 not read by its header checks"},
                         {kDark + verified}},
                    });
    alarm(0);
}

// Stores that swap a track file or the CPL after its first read: without entity tags, or with
// none on the first answer, the digest still tells the bytes the checks read from others.
TEST(CheckedBytesOnStores, AnObjectSwappedAfterItsChecksIsNeverVerified) {
    alarm(180);
    const TempDir first;
    const TempDir later;
    // `first` holds the sample files with a packing list made for the OP2a video and the broken
    // CPL, and `later` holds those changed bytes. The later bytes match the packing list, so a
    // verification there would vouch for bytes the checks never read.
    const std::string video = op2a(sample(kVideo));
    const std::string cpl = broken_cpl(sample(kCpl));
    copy_sample(first.path(), sample(kAudio), video, cpl);
    testing::write_file(later.path() / kVideo, video);
    testing::write_file(later.path() / kCpl, cpl);
    const HostileStore store(first.path().string(), later.path().string());
    // Builds the same expectations for two buckets; the message quotes the bucket's own object
    // path.
    const auto swapped = [&](const std::string& bucket) {
        return StoreRow{
            bucket,
            {"PELVANE:Package/FileChangedDuringHash",
             "'s3://" + bucket + "/pkg/" + kVideo +
                 "' changed between its header checks and its digest; verify it "
                 "again when nothing writes to the package",
             kVideo + " \u2014 changed since its header checks", kAudio + " \u2014 SHA-1 verified"},
            {"\nvalid\n", kVideo + " \u2014 SHA-1 verified"}};
    };
    run_rows(store, {
                        swapped("untagged-swap-mxf"),
                        swapped("untagged-first-swap-mxf"),
                        {"swap-cpl",
                         {kCpl + " \u2014 hash mismatch", "FILE-HASH-ERROR"},
                         {"\nvalid\n", kCpl + " \u2014 SHA-1 verified", "XmlAssetParseError"}},
                    });
    alarm(0);
}

}  // namespace
}  // namespace pelvane::cli::checked_bytes_test
