// Input resolution of local arguments, and its error chains.
#include "core/package/input.hpp"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/fs_storage.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::package {
namespace {

using storage::testing::TempDir;

struct ChainCase {
    std::string argument;
    std::string message;
    std::vector<std::string> causes;
};

TEST(ReadInput, ErrorChains) {
    TempDir dir;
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
        auto files = read_input(c.argument, env);
        ASSERT_FALSE(files) << c.argument;
        EXPECT_EQ(files.error().message(), c.message) << c.argument;
        EXPECT_EQ(files.error().causes(), c.causes) << c.argument;
    }
}

TEST(ReadInput, LocalDirectoriesPathsAndFileUrls) {
    TempDir dir;
    const auto base = std::filesystem::canonical(dir.path()).string();
    // Names that a URL parser would mangle: "://", spaces, "%" and a scheme-like start.
    const std::string odd = base + "/pkg2://my pkg%20";
    std::filesystem::create_directories(odd);
    std::ofstream(odd + "/ASSETMAP.xml") << "<AssetMap/>";
    std::ofstream(odd + "/cpl.XML") << "<CPL/>";
    std::filesystem::create_directories(base + "/plain pkg");
    std::ofstream(base + "/plain pkg/ASSETMAP.xml") << "<AssetMap/>";
    const auto env = storage::testing::isolated_env(dir.path());

    storage::FsStorage fs;
    auto direct = read_xml_files(storage::StorageUri{odd, std::nullopt, storage::Scheme::File}, fs);
    ASSERT_TRUE(direct);
    auto via_input = read_input(odd, env);
    ASSERT_TRUE(via_input) << via_input.error().message();
    EXPECT_EQ(*via_input, *direct);
    EXPECT_EQ(via_input->size(), 2u);

    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(base);
    auto relative = read_input("pkg2://my pkg%20", env);  // unknown "scheme", but a local directory
    std::filesystem::current_path(previous);
    ASSERT_TRUE(relative) << relative.error().message();
    EXPECT_EQ(*relative, *direct);

    auto url = read_input("file://" + base + "/plain%20pkg/", env);
    ASSERT_TRUE(url) << url.error().message();
    EXPECT_THAT(url->begin()->first, ::testing::EndsWith("/plain pkg/ASSETMAP.xml"));
}

}  // namespace
}  // namespace pelvane::package
