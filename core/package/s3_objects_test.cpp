// Keys of a package's objects: chunk paths under the asset map's folder, and which keys are
// entries of that folder.
#include "core/package/s3_objects.hpp"

#include <gtest/gtest.h>

namespace pelvane::package {
namespace {

// Bucket "media" and an empty listing. The client is built only to fill the struct, since these
// tests call only the key helpers.
S3Objects in_folder(std::string folder) {
    return S3Objects{"media",
                     std::move(folder),
                     {},
                     storage::S3Client::from_config(storage::AwsConfig::load({}))};
}

// Empty and "." components are dropped; percent signs, "+", spaces and UTF-8 bytes pass through
// unchanged. An absolute path, a ".." component or a path naming a folder gives none.
TEST(S3Objects, ChunkPathsBecomeKeysUnderTheFolder) {
    const struct {
        std::string folder;
        std::string chunk;
        std::optional<std::string> key;
    } cases[] = {
        {"pkg", "video.mxf", "pkg/video.mxf"},
        {"pkg", "sub//./video.mxf", "pkg/sub/video.mxf"},
        {"a b/pkg", "caf\xC3\xA9 %2F+.mxf", "a b/pkg/caf\xC3\xA9 %2F+.mxf"},
        {"", "video.mxf", "video.mxf"},
        {"", "./sub/video.mxf", "sub/video.mxf"},
        {"pkg", "/video.mxf", std::nullopt},
        {"pkg", "../video.mxf", std::nullopt},
        {"pkg", "sub/../video.mxf", std::nullopt},
        {"pkg", "..", std::nullopt},
        {"pkg", "", std::nullopt},
        {"pkg", "./", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(in_folder(c.folder).key_of(c.chunk), c.key) << c.folder << " " << c.chunk;
    }
    EXPECT_EQ(in_folder("a b").location("a b/x"), "s3://media/a b/x");
}

// Only keys exactly one level below the folder are entries. An empty folder means the top of the
// bucket.
TEST(S3Objects, FolderEntriesAreTheKeysOneLevelDown) {
    const struct {
        std::string folder;
        std::string key;
        std::optional<std::string> name;
    } cases[] = {
        {"pkg", "pkg/video.mxf", "video.mxf"},
        {"pkg", "pkg/sub/video.mxf", std::nullopt},
        {"pkg", "pkg/sub/", std::nullopt},
        {"pkg", "pkg/", std::nullopt},
        {"pkg", "pkg//video.mxf", std::nullopt},
        {"pkg", "pkg", std::nullopt},
        {"pkg", "pkgx/video.mxf", std::nullopt},
        {"pkg", "other/pkg/video.mxf", std::nullopt},
        {"", "video.mxf", "video.mxf"},
        {"", "pkg/video.mxf", std::nullopt},
        {"", "pkg/", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto name = in_folder(c.folder).folder_entry(c.key);
        // Converts the string_view result to a string so it compares and prints against the
        // expected value.
        EXPECT_EQ(name ? std::optional<std::string>(*name) : std::nullopt, c.name)
            << c.folder << " " << c.key;
    }
}

}  // namespace
}  // namespace pelvane::package
