/*
 * Tests validate_file_manifest against scratch files. Each test builds PKL asset entries and a map
 * from asset id to path, runs the check, and compares the problems it returns, mostly by their own
 * message texts. The cases cover the order in which problems come out, paths that name a folder or
 * pass through a file, and symbolic links. Expected texts join paths with "/", so they hold only
 * where that is the separator.
 */
#include "core/validation/file_manifest.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/validation/test_support.hpp"

namespace pelvane::validation {
namespace {

using testing::ScratchDir;

// Declared size is the number the manifest check compares here. The digest algorithm is fixed at
// SHA-1 and the last member is left empty. Without an original name, a NotInAssetMap text reads
// "(no filename)".
PklAssetEntry asset(std::string id, std::uint64_t size,
                    std::optional<std::string> original = std::nullopt) {
    return PklAssetEntry{std::move(id), std::move(original), size, DigestAlgorithm::Sha1, {}};
}

// Seven assets give six problems, listed in asset order rather than grouped by kind. Only b-good
// passes, because its file holds exactly its declared 5 bytes.
TEST(FileManifest, ReportsEachProblemInCheckOrder) {
    const ScratchDir dir;
    const auto good = dir.write("good.mxf", "12345");
    const auto longer = dir.write("long.mxf", "123456");
    const auto plain = dir.write("plain", "x");
    std::filesystem::create_directory(dir.path() / "folder");

    // g-dir declares 2^62 bytes, which its folder does not have, yet its expected problem is
    // MissingFile, not SizeMismatch.
    const std::vector<PklAssetEntry> assets = {
        asset("a-unmapped", 1, "orig.mxf"),
        asset("b-good", 5),
        asset("c-missing", 3),
        asset("d-longer", 5),
        asset("e-unmapped-no-name", 1),
        asset("f-through-file", 1),
        asset("g-dir", std::uint64_t{1} << 62),
    };
    // a-unmapped and e-unmapped-no-name have no entry here, which is what makes them NotInAssetMap
    // problems.
    const AssetPathMap paths = {
        {"b-good", good},
        {"c-missing", dir.path() / "missing.mxf"},
        {"d-longer", longer},
        {"f-through-file", plain / "child"},
        {"g-dir", dir.path() / "folder"},
    };
    const auto errors = validate_file_manifest(assets, paths);

    std::vector<std::string> texts;
    for (const auto& e : errors) texts.push_back(e.message());
    const std::string root = dir.path().string();
    // The ASSERT stops the test before the indexing below if the count is off.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "PKL asset a-unmapped (orig.mxf) not found in AssetMap");
    EXPECT_EQ(texts[1], "Missing file for c-missing: " + root + "/missing.mxf");
    EXPECT_EQ(texts[2],
              "Size mismatch for d-longer (" + root + "/long.mxf): expected 5 bytes, found 6");
    EXPECT_EQ(texts[3], "PKL asset e-unmapped-no-name (no filename) not found in AssetMap");
    // A path through a file names nothing, as no object store could hold it either.
    EXPECT_EQ(texts[4], "Missing file for f-through-file: " + root + "/plain/child");
    // A directory is no asset's file, whatever its length.
    EXPECT_EQ(texts[5], "Missing file for g-dir: " + root + "/folder");
}

// A chunk path that names a folder is kept with a trailing separator: it is missing at the
// joined path, whatever lies there, and a directory is missing whatever its length.
TEST(FileManifest, APathNamingAFolderIsMissing) {
    const ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    const auto file = dir.write("file.mxf", "x");
    struct stat info {};
    // The folder's own st_size is declared for dir and dir-slash, so a size comparison alone would
    // pass them; they must still come out missing.
    ASSERT_EQ(::stat((dir.path() / "folder").c_str(), &info), 0);
    const std::vector<PklAssetEntry> assets = {
        asset("dir", static_cast<std::uint64_t>(info.st_size)), asset("slash", 1),
        asset("dir-slash", static_cast<std::uint64_t>(info.st_size))};
    const std::string folder = (dir.path() / "folder").string();
    // The paths mapped for slash and dir-slash end in a separator, yet the expected texts show
    // them without it.
    const AssetPathMap paths = {{"dir", folder},
                                {"slash", std::filesystem::path(file.string() + "/")},
                                {"dir-slash", std::filesystem::path(folder + "/")}};
    const auto errors = validate_file_manifest(assets, paths);
    std::vector<std::string> texts;
    for (const auto& e : errors) texts.push_back(e.message());
    EXPECT_EQ(texts, (std::vector<std::string>{"Missing file for dir: " + folder,
                                               "Missing file for slash: " + file.string(),
                                               "Missing file for dir-slash: " + folder}));
}

// link points at a 3-byte file declared as 3 bytes and passes. dangling points at a path never
// created, so it gives the only error, a MissingFile.
TEST(FileManifest, FollowsSymbolicLinks) {
    const ScratchDir dir;
    const auto target = dir.write("target.mxf", "abc");
    std::filesystem::create_symlink(target, dir.path() / "link.mxf");
    std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling.mxf");
    const std::vector<PklAssetEntry> assets = {asset("link", 3), asset("dangling", 3)};
    const auto errors = validate_file_manifest(
        assets, {{"link", dir.path() / "link.mxf"}, {"dangling", dir.path() / "dangling.mxf"}});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].is<FileValidationError::MissingFile>());
}

}  // namespace
}  // namespace pelvane::validation
