// Input resolution of "s3://" arguments against moto (signatures checked), compared with the
// same package read from a local directory.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/package/input.hpp"
#include "core/package/package.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::package {
namespace {

using nlohmann::json;
using storage::testing::MotoServer;
using storage::testing::TempDir;

class ReadInputS3 : public ::testing::Test {
  protected:
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
};

const std::vector<std::pair<std::string, std::string>> package_files = {
    {"ASSETMAP.xml", "<AssetMap xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\"/>"},
    {"VOLINDEX.xml", "<VolumeIndex><Index>1</Index></VolumeIndex>"},
    {"PKL_1.xml", "<PackingList/>"},
    {"CPL_2.XML", "<CompositionPlaylist>\xC3\xA9</CompositionPlaylist>"},
    {"CPL with space & caf\xC3\xA9.xml", "<CompositionPlaylist/>"},
};

json seed_objects() {
    json objects = json::array();
    for (const auto& [name, body] : package_files)
        objects.push_back({{"key", "pkg/" + name}, {"body", body}});
    objects.push_back({{"key", "pkg/video.mxf"}, {"body_hex", "060e2b34ff"}});
    objects.push_back({{"key", "pkg/bad.xml"}, {"body_hex", "3cff3e"}});
    objects.push_back({{"key", "deeper/pkg/x.xml"}, {"body", "<x/>"}});
    // Siblings that a plain string prefix "pkg" would also list.
    objects.push_back({{"key", "pkg-old/ASSETMAP.xml"}, {"body", "<old/>"}});
    objects.push_back({{"key", "pkg.xml"}, {"body", "<top/>"}});
    return {{"buckets", {{"media", objects}}}};
}

TEST_F(ReadInputS3, PrefixReadsTheSameTextsAsALocalCopy) {
    MotoServer moto(seed_objects());
    TempDir local;
    for (const auto& [name, body] : package_files) local.write("pkg/" + name, body);
    local.write("pkg/video.mxf", "\x06\x0e\x2b\x34\xff");
    const auto root = std::filesystem::canonical(local.path() / "pkg").string();

    TempDir home;
    const auto env = moto.env(home.path());
    auto from_disk = read_input(root, env);
    ASSERT_TRUE(from_disk) << from_disk.error().message();
    ::testing::internal::CaptureStderr();
    auto from_s3 = read_input("s3://media/pkg/", env);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(from_s3) << from_s3.error().message();
    EXPECT_EQ(warnings,
              "Warning: failed to read XML file s3://media/pkg/bad.xml: backend error: S3 object "
              "pkg/bad.xml: not "
              "valid UTF-8\n");

    XmlFiles renamed;
    for (const auto& [path, text] : *from_disk)
        renamed["s3://media/pkg/" + path.substr(root.size() + 1)] = text;
    EXPECT_EQ(*from_s3, renamed);
    EXPECT_EQ(from_s3->size(), package_files.size());

    // Without the trailing "/" the prefix is still the folder, never its siblings.
    ::testing::internal::CaptureStderr();
    auto folder = read_input("s3://media/pkg", env);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(folder) << folder.error().message();
    EXPECT_EQ(*folder, *from_s3);

    ::testing::internal::CaptureStderr();
    auto whole = read_input("s3://media", env);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), package_files.size() + 3);
    EXPECT_EQ(whole->count("s3://media/deeper/pkg/x.xml"), 1u);
    EXPECT_EQ(whole->count("s3://media/pkg-old/ASSETMAP.xml"), 1u);

    auto nothing = read_input("s3://media/no-such-prefix/", env);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());
}

TEST(FolderPrefix, KeyWithoutTrailingSlashBecomesAFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"pkg", "pkg/"}, {"pkg/", "pkg/"}, {"a/b", "a/b/"}, {"", ""}, {"a//", "a//"}};
    for (const auto& [key, prefix] : cases) EXPECT_EQ(folder_prefix(key), prefix) << key;
}

TEST(ListingPrefix, TheAssetMapStandsForItsFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"pkg", "pkg/"},
        {"pkg/ASSETMAP.xml", "pkg/"},
        {"a/b/assetmap.XML", "a/b/"},
        {"ASSETMAP.xml", ""},
        {"pkg/ASSETMAP.xml.bak", "pkg/ASSETMAP.xml.bak/"},
        {"pkg/MY_ASSETMAP.xml", "pkg/MY_ASSETMAP.xml/"}};
    for (const auto& [key, prefix] : cases) EXPECT_EQ(listing_prefix(key), prefix) << key;
}

TEST_F(ReadInputS3, ErrorChains) {
    MotoServer moto(seed_objects());
    TempDir home;
    const std::string refused = "http://127.0.0.1:" + std::to_string(storage::testing::free_port());
    struct Case {
        std::string name;
        storage::Environment env;
        std::string argument;
        std::string inner;
    };
    storage::Environment no_credentials = storage::testing::isolated_env(home.path());
    no_credentials.vars["AWS_ENDPOINT_URL"] = moto.endpoint();
    storage::Environment refusing = moto.env(home.path());
    refusing.vars["AWS_ENDPOINT_URL"] = refused;
    const std::vector<Case> cases = {
        {"no credentials", no_credentials, "s3://media/pkg/",
         "backend error: S3 ListObjectsV2: failed to construct request"},
        {"missing bucket", moto.env(home.path()), "s3://no-such-bucket/pkg/",
         "backend error: S3 ListObjectsV2: service error"},
        {"refused port", refusing, "s3://media/pkg/",
         "backend error: S3 ListObjectsV2: dispatch failure"},
    };
    for (const auto& c : cases) {
        auto files = read_input(c.argument, c.env);
        ASSERT_FALSE(files) << c.name;
        EXPECT_EQ(files.error().message(), "IO error: " + c.inner) << c.name;
        EXPECT_EQ(files.error().causes(), std::vector<std::string>{c.inner}) << c.name;
        const std::string secret = moto.keys()["secret_access_key"];
        EXPECT_THAT(files.error().message(), ::testing::Not(::testing::HasSubstr(secret)));
    }
}

// An asset map object whose read fails ends the load with the read's own reason; only an absent
// one is missing.
TEST_F(ReadInputS3, AnAssetMapThatCannotBeReadGivesTheReason) {
    json objects = json::array();
    objects.push_back({{"key", "failing/ASSETMAP.xml"}, {"body_hex", "3cff3e"}});
    objects.push_back({{"key", "absent/PKL_1.xml"}, {"body", "<PackingList/>"}});
    MotoServer moto(json{{"buckets", {{"media", objects}}}});
    TempDir home;
    const auto env = moto.env(home.path());
    const std::pair<std::string, std::string> cases[] = {
        {"s3://media/failing/",
         "ASSETMAP.xml could not be read: backend error: S3 object failing/ASSETMAP.xml: not "
         "valid UTF-8"},
        {"s3://media/absent/", "Missing required file: ASSETMAP.xml"},
    };
    for (const auto& [argument, message] : cases) {
        ::testing::internal::CaptureStderr();
        auto files = read_input(argument, env);
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(files) << files.error().message();
        auto model = Package::parse(*files);
        ASSERT_FALSE(model) << argument;
        EXPECT_EQ(model.error().message(), message);
    }
}

// The storage checks see every object of the package's folder with its size: the listing is
// kept, and where the prefix listed does not cover the asset map's folder, that folder is
// listed as well.
TEST_F(ReadInputS3, TheListingOfTheAssetMapsFolderIsKept) {
    MotoServer moto(seed_objects());
    TempDir home;
    const auto env = moto.env(home.path());
    ObjectListing folder = {{"pkg/video.mxf", 5}, {"pkg/bad.xml", 3}};
    for (const auto& [name, body] : package_files) folder.emplace("pkg/" + name, body.size());
    ::testing::internal::CaptureStderr();
    auto input = read_package_input("s3://media/pkg", env);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(input) << input.error().message();
    ASSERT_TRUE(input->objects);
    EXPECT_EQ(input->objects->bucket, "media");
    EXPECT_EQ(input->objects->folder_key, "pkg");
    EXPECT_EQ(input->objects->listing, folder);

    // A prefix that names the asset map itself lists it alone; its folder is listed after.
    auto named = read_s3("media", "pkg/ASSETMAP.xml",
                         storage::S3Client::from_config(storage::AwsConfig::load(env)));
    ASSERT_TRUE(named) << named.error().message();
    EXPECT_EQ(named->files.size(), 1u);
    ASSERT_TRUE(named->objects);
    EXPECT_EQ(named->objects->folder_key, "pkg");
    EXPECT_EQ(named->objects->listing, folder);

    // The whole bucket covers every folder: nothing more is listed, and the other keys stay.
    // The asset map first in key order is the package's.
    ::testing::internal::CaptureStderr();
    auto whole = read_package_input("s3://media", env);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(whole && whole->objects);
    EXPECT_EQ(whole->objects->folder_key, "pkg-old");
    EXPECT_EQ(whole->objects->listing.size(), folder.size() + 3);

    auto local = read_package_input(home.path().string(), env);
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->objects);
}

}  // namespace
}  // namespace pelvane::package
