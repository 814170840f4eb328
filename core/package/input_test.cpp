// Input resolution of local arguments, and its error chains.
#include "core/package/input.hpp"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/test_support.hpp"

namespace pelvane::package {
namespace {

using storage::testing::TempDir;

// One argument that must fail, with the top-level error message and the list of causes expected
// under it.
struct ChainCase {
    std::string argument;
    std::string message;
    std::vector<std::string> causes;
};

TEST(ReadInput, ErrorChains) {
    TempDir dir;
    // A regular file that is not an asset map: the last case expects it to be refused with "Not a
    // directory (os error 20)".
    const auto file = dir.write("CPL.xml", "<x/>");
    const auto env = storage::testing::isolated_env(dir.path());
    const std::vector<ChainCase> cases = {
        {"ftp://host/pkg", "parsing input URI", {"unsupported scheme: ftp"}},
        {"s3:///pkg", "parsing input URI", {"invalid URI: s3 URI missing bucket: s3:///pkg"}},
        {(dir.path() / "missing").string(),
         "IO: No such file or directory (os error 2)",
         {"No such file or directory (os error 2)"}},
        {file, "IO: Not a directory (os error 20)", {"Not a directory (os error 20)"}},
    };
    for (const auto& c : cases) {
        auto input = read_package_input(c.argument, env);
        // ASSERT stops at the first argument that unexpectedly succeeds, since reading error()
        // from a successful result would be invalid.
        ASSERT_FALSE(input) << c.argument;
        EXPECT_EQ(input.error().message(), c.message) << c.argument;
        EXPECT_EQ(input.error().causes(), c.causes) << c.argument;
    }
}

TEST(ReadInput, LocalDirectoriesPathsAndFileUrls) {
    TempDir dir;
    // Expected roots are built from the canonical path, so a temporary directory reached through a
    // link still compares equal.
    const auto base = std::filesystem::canonical(dir.path()).string();
    // Names that a URL parser would mangle: "://", spaces, "%" and a scheme-like start.
    const std::string odd = base + "/pkg2://my pkg%20";
    std::filesystem::create_directories(odd);
    // Two entries, ASSETMAP.xml and cpl.XML, are what the entries.size() == 2 check counts.
    std::ofstream(odd + "/ASSETMAP.xml") << "<AssetMap/>";
    std::ofstream(odd + "/cpl.XML") << "<CPL/>";
    std::filesystem::create_directories(base + "/plain pkg");
    std::ofstream(base + "/plain pkg/ASSETMAP.xml") << "<AssetMap/>";
    const auto env = storage::testing::isolated_env(dir.path());

    auto via_input = read_package_input(odd, env);
    ASSERT_TRUE(via_input) << via_input.error().message();
    EXPECT_EQ(via_input->root, odd);
    EXPECT_EQ(via_input->entries.size(), 2u);
    // A local directory reports no object-store objects.
    EXPECT_FALSE(via_input->objects);

    const auto previous = std::filesystem::current_path();
    // The working directory is restored before any ASSERT, so a failure does not leave it changed
    // for later tests.
    std::filesystem::current_path(base);
    auto relative = read_package_input("pkg2://my pkg%20", env);  // not a scheme: a directory
    std::filesystem::current_path(previous);
    ASSERT_TRUE(relative) << relative.error().message();
    EXPECT_EQ(relative->root, odd);

    // In a file URL "%20" is decoded to a space and the trailing slash is dropped, giving base +
    // "/plain pkg".
    auto url = read_package_input("file://" + base + "/plain%20pkg/", env);
    ASSERT_TRUE(url) << url.error().message();
    EXPECT_EQ(url->root, base + "/plain pkg");
}

// A path that names the asset map file itself, in any case, stands for its folder; any other
// file is not a package.
TEST(ReadInput, APathNamingTheAssetMapStandsForItsFolder) {
    TempDir dir;
    const auto base = std::filesystem::canonical(dir.path()).string();
    dir.write("pkg/ASSETMAP.xml", "<AssetMap/>");
    dir.write("pkg/CPL.xml", "<CPL/>");
    dir.write("other/assetmap.XML", "<AssetMap/>");
    // A directory that merely bears the asset map's name, used by the third case.
    std::filesystem::create_directories(base + "/odd/ASSETMAP.xml");
    const auto env = storage::testing::isolated_env(dir.path());
    const std::pair<std::string, std::string> cases[] = {
        {base + "/pkg/ASSETMAP.xml", base + "/pkg"},
        {base + "/other/assetmap.XML", base + "/other"},
        // A directory of that name is listed as itself.
        {base + "/odd/ASSETMAP.xml", base + "/odd/ASSETMAP.xml"},
    };
    for (const auto& [argument, root] : cases) {
        auto input = read_package_input(argument, env);
        ASSERT_TRUE(input) << argument << input.error().message();
        EXPECT_EQ(input->root, root);
    }
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(base + "/pkg");
    // A bare relative name is resolved against the working directory, so its root is the pkg
    // folder.
    auto here = read_package_input("ASSETMAP.xml", env);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->root, base + "/pkg");
    // CPL.xml is a regular file other than the asset map, so it is refused like any other
    // non-directory path.
    auto cpl = read_package_input(base + "/pkg/CPL.xml", env);
    ASSERT_FALSE(cpl);
    EXPECT_EQ(cpl.error().message(), "IO: Not a directory (os error 20)");
}

}  // namespace
}  // namespace pelvane::package
