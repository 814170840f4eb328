// The local back end: flat listing, link handling, errors and UTF-8 checks.
#include "core/storage/fs_storage.hpp"

#include <algorithm>
#include <filesystem>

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

}  // namespace
}  // namespace pelvane::storage
