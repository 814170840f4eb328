// XML file collection over the local back end and over a scripted back end.
#include "core/package/read_xml_files.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <new>
#include <thread>

#include <fmt/core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/storage/fs_storage.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::package {
namespace {

using storage::Entry;
using storage::Scheme;
using storage::StorageError;
using storage::StorageUri;
using storage::testing::TempDir;

// Copies the keys in the map's own order, sorted byte-wise by std::map, so the ElementsAre checks
// below expect sorted order rather than listing order.
std::vector<std::string> keys_of(const XmlFiles& files) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : files) keys.push_back(k);
    return keys;
}

// Only top-level entries whose names end in ".xml" in any letter case are read. "notes.xml.bak"
// ends in ".bak", "video.mxf" has another suffix, and sub/PKL.xml lies one level down.
TEST(ReadXmlFiles, CollectsXmlFilesOfOneLevelInAnyCase) {
    TempDir dir;
    // Expected keys are built from the canonical form of the temporary directory, since keys are
    // the entry paths exactly as the listing returns them.
    const auto root = std::filesystem::canonical(dir.path()).string();
    dir.write("ASSETMAP.xml", "<AssetMap/>");
    dir.write("VOLINDEX.xml", "<VolumeIndex/>");
    dir.write("CPL_a.XML", "<CompositionPlaylist/>");
    dir.write("video.mxf", "MXF");
    dir.write("notes.xml.bak", "<x/>");
    // Three bytes is shorter than the four-byte suffix, so has_xml_suffix returns false before
    // comparing anything.
    dir.write("xml", "<x/>");
    dir.write("sub/PKL.xml", "<PackingList/>");
    // The symlink has a ".xml" name but is expected to be missing from the keys while stderr stays
    // empty: it is neither read nor warned about.
    std::filesystem::create_symlink(root + "/ASSETMAP.xml", root + "/link.xml");

    storage::FsStorage fs;
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{root, std::nullopt, Scheme::File}, fs);
    // An empty stderr shows that no skipped entry here was tried and failed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(files) << files.error().message();
    // Sorted byte-wise: 'A' < 'C' < 'V', so ASSETMAP.xml, CPL_a.XML, VOLINDEX.xml.
    EXPECT_THAT(keys_of(*files), ::testing::ElementsAre(root + "/ASSETMAP.xml", root + "/CPL_a.XML",
                                                        root + "/VOLINDEX.xml"));
    EXPECT_EQ(files->at(root + "/CPL_a.XML"), "<CompositionPlaylist/>");
}

TEST(ReadXmlFiles, DirectoryWithUrlLikeNameLoads) {
    TempDir dir;
    // The directory name holds "://" and "%20". entry_location builds a File location from the
    // entry path as it stands, so the path is neither parsed as a URI nor percent-decoded.
    const auto root = std::filesystem::canonical(dir.path()).string() + "/a://b my%20pkg";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/ASSETMAP.xml") << "<AssetMap/>";
    storage::FsStorage fs;
    auto files = read_xml_files(StorageUri{root, std::nullopt, Scheme::File}, fs);
    ASSERT_TRUE(files) << files.error().message();
    const auto canonical = std::filesystem::canonical(root).string();  // "//" becomes "/"
    EXPECT_THAT(keys_of(*files), ::testing::ElementsAre(canonical + "/ASSETMAP.xml"));
}

TEST(ReadXmlFiles, UnreadableFilesAreWarnedAboutAndLeftOut) {
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path()).string();
    dir.write("ASSETMAP.xml", "<AssetMap/>");
    // write returns the file's path, which the expected warning then quotes verbatim. The 0xFF
    // byte makes the contents non-UTF-8, so the read fails.
    const auto bad = dir.write("bad.xml", "<a>\xFF</a>");
    const auto locked = dir.write("locked.xml", "<a/>");
    // Mode 0 denies reading to any user but root.
    chmod(locked.c_str(), 0);
    const bool root_user = geteuid() == 0;  // root reads files whatever their mode

    storage::FsStorage fs;
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{root, std::nullopt, Scheme::File}, fs);
    const std::string warnings = testing::internal::GetCapturedStderr();
    // Failures of single files do not fail the call; only a listing failure or an entry-location
    // failure does.
    ASSERT_TRUE(files);
    EXPECT_THAT(warnings,
                ::testing::HasSubstr("Warning: failed to read XML file " + bad +
                                     ": backend error: non-UTF-8 contents: " + bad + "\n"));
    // Under root the locked file reads successfully, so its warning and the one-key result are
    // only checked for other users.
    if (!root_user) {
        EXPECT_THAT(warnings, ::testing::HasSubstr("Warning: failed to read XML file " + locked +
                                                   ": IO: Permission denied (os error 13)\n"));
        EXPECT_THAT(keys_of(*files), ::testing::ElementsAre(root + "/ASSETMAP.xml"));
    }
    EXPECT_EQ(files->count(bad), 0u);
}

// What the loader needs to name a declared document it did not get: every listed XML entry that
// was not read, with why. Only the files that were tried are warned about.
TEST(ReadXmlFiles, EntriesNotReadAreRecordedWithTheReason) {
    // Four ways an entry goes unread. A non-UTF-8 read fails; a directory and a FIFO are not
    // regular files; a file one byte over kMaxXmlDocumentBytes is refused by its listed size
    // alone.
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path()).string();
    dir.write("ASSETMAP.xml", "<AssetMap/>");
    const auto bad = dir.write("bad.xml", "<a>\xFF</a>");
    std::filesystem::create_directory(root + "/dir.xml");
    // The FIFO gets the "not a regular file" reason, so collect_xml_files records it without ever
    // reading it.
    ASSERT_EQ(mkfifo((root + "/pipe.xml").c_str(), 0644), 0);
    const auto huge = dir.write("huge.xml", "");
    // Only the size from the listing is checked against the limit, so the contents never matter.
    std::filesystem::resize_file(huge, storage::kMaxXmlDocumentBytes + 1);

    storage::FsStorage fs;
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{root, std::nullopt, Scheme::File}, fs);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(files);
    EXPECT_THAT(keys_of(*files), ::testing::ElementsAre(root + "/ASSETMAP.xml"));
    // unreadable is a std::map, so its entries come out sorted by path: bad, dir.xml, huge,
    // pipe.xml.
    EXPECT_EQ(
        files->unreadable,
        (std::map<std::string, std::string>{
            {bad, "backend error: non-UTF-8 contents: " + bad},
            {root + "/dir.xml", "not a regular file"},
            {huge,
             "backend error: larger than the 1073741824-byte limit for XML documents: " + huge},
            {root + "/pipe.xml", "not a regular file"},
        }));
    // Only refused and failed reads are warned about; NotAFile steps are recorded silently, hence
    // no "dir.xml" in the warnings.
    EXPECT_THAT(warnings, ::testing::HasSubstr(huge));
    EXPECT_THAT(warnings, ::testing::Not(::testing::HasSubstr("dir.xml")));
}

// A listing failure is returned as the error itself, and nothing is read.
TEST(ReadXmlFiles, ListingErrorIsReturned) {
    storage::FsStorage fs;
    auto files =
        read_xml_files(StorageUri{"/nonexistent/pelvane/pkg", std::nullopt, Scheme::File}, fs);
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error().message(), "IO: No such file or directory (os error 2)");
}

// A back end whose listing and contents are given by the test.
class ScriptedStorage final : public storage::Storage {
  public:
    // list returns these entries on every call. objects is looked up by the location's path, which
    // is the key without the bucket. reads records every location passed to read_to_string.
    std::vector<Entry> entries;
    std::map<std::string, std::string> objects;  // by key
    std::vector<StorageUri> reads;

    std::expected<std::vector<Entry>, StorageError> list(const StorageUri&) override {
        return entries;
    }
    std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) override {
        reads.push_back(uri);
        auto it = objects.find(uri.path);
        // A key that is not scripted fails with a backend error whose message names the key;
        // FailedObjectReadsLeaveAnEmptyMap relies on that text.
        if (it == objects.end()) {
            return std::unexpected(
                StorageError::backend("S3 GetObject " + uri.path + ": service error"));
        }
        return it->second;
    }
};

// Each key holds bytes that URI parsing could change: a space, "+", "?", "#", "%20", "..", "//"
// and a non-ASCII letter. Because the listed bucket's prefix is stripped rather than parsed, each
// key must come back unchanged.
TEST(ReadXmlFiles, S3KeysReachReadsByteForByte) {
    ScriptedStorage s3;
    const std::vector<std::string> keys = {"pkg/my pkg/ASSETMAP.xml", "pkg/a+b?c#d.xml",
                                           "pkg/%20é/../CPL.XML", "pkg//x.xml"};
    for (const auto& key : keys) {
        s3.entries.push_back({"s3://bucket/" + key, 1, true});
        s3.objects[key] = "<" + key + ">";
    }
    // A folder marker with no ".xml" suffix is skipped, so exactly the four keys are read.
    s3.entries.push_back({"s3://bucket/pkg/sub/", 0, true});
    auto files = read_xml_files(StorageUri{"pkg/", "bucket", Scheme::S3}, s3);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), keys.size());
    for (const auto& key : keys) EXPECT_EQ(files->at("s3://bucket/" + key), "<" + key + ">");
    // Every read must carry the bucket from the listed location.
    for (const auto& read : s3.reads) EXPECT_EQ(read.bucket, "bucket");
}

// Both reads fail, yet the call succeeds with an empty map. The two warnings come in listing
// order, a before b.
TEST(ReadXmlFiles, FailedObjectReadsLeaveAnEmptyMap) {
    ScriptedStorage s3;
    s3.entries = {{"s3://bucket/a.xml", 1, true}, {"s3://bucket/b.xml", 1, true}};
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{"", "bucket", Scheme::S3}, s3);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->empty());
    EXPECT_EQ(
        warnings,
        "Warning: failed to read XML file s3://bucket/a.xml: backend error: S3 GetObject a.xml: "
        "service error\n"
        "Warning: failed to read XML file s3://bucket/b.xml: backend error: S3 GetObject b.xml: "
        "service error\n");
}

// A back end whose reads wait, the later entries less, so that they finish out of order.
class SlowStorage final : public storage::Storage {
  public:
    // in_flight counts the reads running now, and most_in_flight the highest count seen, which
    // shows how many reads overlapped.
    std::vector<Entry> entries;
    std::atomic<int> in_flight{0};
    std::atomic<int> most_in_flight{0};

    std::expected<std::vector<Entry>, StorageError> list(const StorageUri&) override {
        return entries;
    }
    std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) override {
        const int now = ++in_flight;
        // Raises most_in_flight to now unless a higher value is already stored. A failed
        // compare_exchange_weak reloads seen, so the loop ends once now <= seen or the store
        // succeeds. Example: now 3, seen 2 stores 3.
        for (int seen = most_in_flight;
             now > seen && !most_in_flight.compare_exchange_weak(seen, now);) {
        }
        // The path is the key, e.g. "k07.xml". substr(1) skips the first letter, and stoi stops at
        // the first non-digit, giving 7.
        const int index = std::stoi(uri.path.substr(1));
        // The wait shrinks with the index: k01 waits 190 ms and k12 waits 80 ms, so later entries
        // finish first.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (20 - index)));
        --in_flight;
        // A key starting with "o" throws after in_flight is decremented, so the counters stay
        // balanced.
        if (uri.path.starts_with("o")) throw std::bad_alloc();
        // Indexes divisible by three fail: k03, k06, k09 and k12.
        if (index % 3 == 0) return std::unexpected(StorageError::backend("no " + uri.path));
        return "<" + uri.path + "/>";
    }
    // read_all runs min(8, number of reads) workers, the calling thread included.
    std::size_t parallel_reads() const override { return 8; }
};

// Thirteen reads run on eight workers. The twelve distinct keys minus four failures leave eight
// texts; the second k02 read replaces the first under the same key.
TEST(ReadXmlFiles, ReadsTravelTogetherAndComeOutInListingOrder) {
    SlowStorage s3;
    for (int i = 1; i <= 12; ++i)
        s3.entries.push_back({fmt::format("s3://bucket/k{:02}.xml", i), 1, true});
    s3.entries.push_back({"s3://bucket/k02.xml", 1, true});  // listed twice: read twice
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{"", "bucket", Scheme::S3}, s3);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(files);
    // More than one read at a time shows overlap; no more than eight shows the cap is kept.
    EXPECT_GT(s3.most_in_flight, 1);
    EXPECT_LE(s3.most_in_flight, 8);
    std::string expected;
    // The warnings follow listing order even though later entries finish earlier.
    for (int i : {3, 6, 9, 12}) {
        expected += fmt::format(
            "Warning: failed to read XML file s3://bucket/k{0:02}.xml: backend error: no "
            "k{0:02}.xml\n",
            i);
    }
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(files->size(), 8u);
    EXPECT_EQ(files->at("s3://bucket/k02.xml"), "<k02.xml/>");
    // A failed read is recorded in unreadable as well as warned about.
    EXPECT_EQ(files->unreadable.count("s3://bucket/k03.xml"), 1u);

    // Running out of memory on one of the reading threads comes back to the caller.
    s3.entries.push_back({"s3://bucket/o05.xml", 1, true});
    // o05 throws on a worker thread. read_all catches it as an exception_ptr and rethrows it only
    // after all threads have joined.
    EXPECT_THROW((void)read_xml_files(StorageUri{"", "bucket", Scheme::S3}, s3), std::bad_alloc);
}

// An object key is any bytes: the warning quotes it twice, in the path and in the reason, and
// neither may hold a stray byte or a line break.
TEST(ReadXmlFiles, WarningsAreValidUtf8WithLineBreaksEscaped) {
    ScriptedStorage s3;
    s3.entries = {{"s3://bucket/a\x9b\nb.xml", 1, true}};
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{"", "bucket", Scheme::S3}, s3);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(files);
    EXPECT_EQ(warnings,
              "Warning: failed to read XML file s3://bucket/a\uFFFD\\u{a}b.xml: backend error: S3 "
              "GetObject a\uFFFD\\u{a}b.xml: service error\n");
}

}  // namespace
}  // namespace pelvane::package
