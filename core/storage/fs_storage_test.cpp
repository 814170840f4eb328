// The local back end: flat listing, link handling, errors and UTF-8 checks.
#include "core/storage/fs_storage.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/test_support.hpp"

namespace pelvane::storage {
namespace {

using testing::TempDir;

std::vector<std::string> names_of(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.path);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FsStorage, ListsOneLevelWithoutFollowingLinks) {
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path()).string();
    dir.write("ASSETMAP.xml", "<AssetMap/>");
    dir.write("video.mxf", std::string(10, 'x'));
    dir.write("sub/CPL.xml", "<x/>");
    std::filesystem::create_symlink(root + "/video.mxf", root + "/link.xml");

    FsStorage fs;
    auto entries = fs.list(StorageUri{root, std::nullopt, Scheme::File});
    ASSERT_TRUE(entries) << entries.error().message();
    EXPECT_THAT(names_of(*entries),
                ::testing::ElementsAre(root + "/ASSETMAP.xml", root + "/link.xml", root + "/sub",
                                       root + "/video.mxf"));
    for (const auto& e : *entries) {
        const bool regular = e.path.ends_with(".mxf") || e.path.ends_with("ASSETMAP.xml");
        EXPECT_EQ(e.is_file, regular) << e.path;
        if (e.path.ends_with(".mxf")) {
            EXPECT_EQ(e.size, 10u);
        }
    }
}

TEST(FsStorage, RelativeAndLinkedDirectoriesListCanonicalPaths) {
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path());
    dir.write("pkg/ASSETMAP.xml", "<AssetMap/>");
    std::filesystem::create_directory_symlink(root / "pkg", root / "alias");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    FsStorage fs;
    auto entries = fs.list(StorageUri{"alias", std::nullopt, Scheme::File});
    std::filesystem::current_path(previous);
    ASSERT_TRUE(entries);
    EXPECT_THAT(names_of(*entries), ::testing::ElementsAre((root / "pkg/ASSETMAP.xml").string()));
}

TEST(FsStorage, ListingErrors) {
    TempDir dir;
    const auto file = dir.write("plain.xml", "<x/>");
    FsStorage fs;
    auto missing =
        fs.list(StorageUri{(dir.path() / "missing").string(), std::nullopt, Scheme::File});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "IO: No such file or directory (os error 2)");
    auto not_dir = fs.list(StorageUri{file, std::nullopt, Scheme::File});
    ASSERT_FALSE(not_dir);
    EXPECT_EQ(not_dir.error().message(), "IO: Not a directory (os error 20)");
    auto s3 = fs.list(StorageUri{"pkg/", "bucket", Scheme::S3});
    ASSERT_FALSE(s3);
    EXPECT_EQ(s3.error().message(), "unsupported scheme: S3");
}

TEST(FsStorage, ReadsUtf8AndRejectsOtherBytes) {
    TempDir dir;
    const auto good = dir.write("good.xml", "\xEF\xBB\xBF<a>\xC3\xA9</a>");
    const auto bad = dir.write("bad.xml", "<a>\xFF</a>");
    FsStorage fs;
    auto text = fs.read_to_string(StorageUri{good, std::nullopt, Scheme::File});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "\xEF\xBB\xBF<a>\xC3\xA9</a>");
    auto rejected = fs.read_to_string(StorageUri{bad, std::nullopt, Scheme::File});
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().message(), "backend error: non-UTF-8 contents: " + bad);
    auto s3 = fs.read_to_string(StorageUri{"k.xml", "bucket", Scheme::S3});
    ASSERT_FALSE(s3);
    EXPECT_EQ(s3.error().message(), "unsupported scheme: S3");
}

// The document limit at its edge, with a small limit: a file of exactly the limit is read, one
// byte more is refused, whether the size is seen before reading or only while reading.
TEST(ReadFileToString, TheLimitIsInclusive) {
    TempDir dir;
    const auto at_limit = dir.write("at.xml", std::string(64, 'a'));
    const auto over = dir.write("over.xml", std::string(65, 'a'));
    auto read = read_file_to_string(at_limit, 64);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->size(), 64u);
    auto refused = read_file_to_string(over, 64);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "backend error: larger than the 64-byte limit for XML documents: " + over);
    // A file that reports no size (as the kernel's own files do): the bound holds while reading.
    auto unsized = read_file_to_string("/proc/self/maps", 64);
    ASSERT_FALSE(unsized);
    EXPECT_EQ(unsized.error().message(),
              "backend error: larger than the 64-byte limit for XML documents: /proc/self/maps");
}

// A sparse file one byte over the real limit is refused by its size, without being read.
TEST(ReadFileToString, ASparseFileOverTheDocumentLimitIsRefusedUnread) {
    TempDir dir;
    const auto over = dir.write("over.xml", "");
    std::filesystem::resize_file(over, kMaxXmlDocumentBytes + 1);
    FsStorage fs;
    auto refused = fs.read_to_string(StorageUri{over, std::nullopt, Scheme::File});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "backend error: larger than the 1073741824-byte limit for XML documents: " + over);
    EXPECT_EQ(kMaxXmlDocumentBytes, std::uint64_t{1} << 30);
}

}  // namespace
}  // namespace pelvane::storage

namespace pelvane::storage {
namespace {

// A document whose file moves under its read (its size, modification or change time, or what
// its name names) is read, and said to have moved; one left alone has not.
TEST(ReadFileToString, AFileThatMovesUnderItsReadIsSaidToHaveMoved) {
    using Change = std::function<void(const std::filesystem::path&)>;
    const struct {
        const char* name;
        Change change;
        bool moved;
    } cases[] = {
        {"left alone", [](const std::filesystem::path&) {}, false},
        {"rewritten at the same size",
         [](const std::filesystem::path& path) {
             std::ofstream(path, std::ios::binary | std::ios::in) << "<B/>";
         },
         true},
        {"grown",
         [](const std::filesystem::path& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << " ";
         },
         true},
        {"replaced by another file",
         [](const std::filesystem::path& path) {
             std::ofstream(path.string() + ".new", std::ios::binary) << "<A/>";
             std::filesystem::rename(path.string() + ".new", path);
         },
         true},
        {"deleted", [](const std::filesystem::path& path) { std::filesystem::remove(path); }, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir.path() / "CPL.xml";
        std::ofstream(path, std::ios::binary) << "<A/>";
        // Written a while before the read, so that a write during it moves the times on a clock
        // that ticks coarsely.
        std::filesystem::last_write_time(
            path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
        const std::function<void(const std::string&)> hook = [&](const std::string&) {
            c.change(path);
        };
        set_file_read_test_hook(&hook);
        bool moved = !c.moved;
        const auto text = read_file_to_string(path.string(), 1024, &moved);
        set_file_read_test_hook(nullptr);
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(*text, "<A/>") << c.name;
        EXPECT_EQ(moved, c.moved) << c.name;
    }
}

}  // namespace
}  // namespace pelvane::storage
