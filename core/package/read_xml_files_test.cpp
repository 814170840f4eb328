// XML file collection over the local back end and over a scripted back end.
#include "core/package/read_xml_files.hpp"

#include <filesystem>
#include <map>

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

std::vector<std::string> keys_of(const XmlFiles& files) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : files) keys.push_back(k);
    return keys;
}

TEST(ReadXmlFiles, CollectsXmlFilesOfOneLevelInAnyCase) {
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path()).string();
    dir.write("ASSETMAP.xml", "<AssetMap/>");
    dir.write("VOLINDEX.xml", "<VolumeIndex/>");
    dir.write("CPL_a.XML", "<CompositionPlaylist/>");
    dir.write("video.mxf", "MXF");
    dir.write("notes.xml.bak", "<x/>");
    dir.write("xml", "<x/>");
    dir.write("sub/PKL.xml", "<PackingList/>");
    std::filesystem::create_symlink(root + "/ASSETMAP.xml", root + "/link.xml");

    storage::FsStorage fs;
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{root, std::nullopt, Scheme::File}, fs);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(files) << files.error().message();
    EXPECT_THAT(keys_of(*files), ::testing::ElementsAre(root + "/ASSETMAP.xml", root + "/CPL_a.XML",
                                                        root + "/VOLINDEX.xml"));
    EXPECT_EQ(files->at(root + "/CPL_a.XML"), "<CompositionPlaylist/>");
}

TEST(ReadXmlFiles, DirectoryWithUrlLikeNameLoads) {
    TempDir dir;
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
    const auto bad = dir.write("bad.xml", "<a>\xFF</a>");
    const auto locked = dir.write("locked.xml", "<a/>");
    chmod(locked.c_str(), 0);
    const bool root_user = geteuid() == 0;  // root reads files whatever their mode

    storage::FsStorage fs;
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{root, std::nullopt, Scheme::File}, fs);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(files);
    EXPECT_THAT(warnings,
                ::testing::HasSubstr("Warning: failed to read XML file " + bad +
                                     ": backend error: non-UTF-8 contents: " + bad + "\n"));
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
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path()).string();
    dir.write("ASSETMAP.xml", "<AssetMap/>");
    const auto bad = dir.write("bad.xml", "<a>\xFF</a>");
    std::filesystem::create_directory(root + "/dir.xml");
    ASSERT_EQ(mkfifo((root + "/pipe.xml").c_str(), 0644), 0);
    const auto huge = dir.write("huge.xml", "");
    std::filesystem::resize_file(huge, storage::kMaxXmlDocumentBytes + 1);

    storage::FsStorage fs;
    testing::internal::CaptureStderr();
    auto files = read_xml_files(StorageUri{root, std::nullopt, Scheme::File}, fs);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(files);
    EXPECT_THAT(keys_of(*files), ::testing::ElementsAre(root + "/ASSETMAP.xml"));
    EXPECT_EQ(
        files->unreadable,
        (std::map<std::string, std::string>{
            {bad, "backend error: non-UTF-8 contents: " + bad},
            {root + "/dir.xml", "not a regular file"},
            {huge,
             "backend error: larger than the 1073741824-byte limit for XML documents: " + huge},
            {root + "/pipe.xml", "not a regular file"},
        }));
    EXPECT_THAT(warnings, ::testing::HasSubstr(huge));
    EXPECT_THAT(warnings, ::testing::Not(::testing::HasSubstr("dir.xml")));
}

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
    std::vector<Entry> entries;
    std::map<std::string, std::string> objects;  // by key
    std::vector<StorageUri> reads;

    std::expected<std::vector<Entry>, StorageError> list(const StorageUri&) override {
        return entries;
    }
    std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) override {
        reads.push_back(uri);
        auto it = objects.find(uri.path);
        if (it == objects.end()) {
            return std::unexpected(
                StorageError::backend("S3 GetObject " + uri.path + ": service error"));
        }
        return it->second;
    }
};

TEST(ReadXmlFiles, S3KeysReachReadsByteForByte) {
    ScriptedStorage s3;
    const std::vector<std::string> keys = {"pkg/my pkg/ASSETMAP.xml", "pkg/a+b?c#d.xml",
                                           "pkg/%20é/../CPL.XML", "pkg//x.xml"};
    for (const auto& key : keys) {
        s3.entries.push_back({"s3://bucket/" + key, 1, true});
        s3.objects[key] = "<" + key + ">";
    }
    s3.entries.push_back({"s3://bucket/pkg/sub/", 0, true});
    auto files = read_xml_files(StorageUri{"pkg/", "bucket", Scheme::S3}, s3);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), keys.size());
    for (const auto& key : keys) EXPECT_EQ(files->at("s3://bucket/" + key), "<" + key + ">");
    for (const auto& read : s3.reads) EXPECT_EQ(read.bucket, "bucket");
}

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
