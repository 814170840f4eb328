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

// Each test arms alarm(300) and TearDown cancels it. A hung server or request then ends the
// process by signal instead of stalling the run.
class ReadInputS3 : public ::testing::Test {
  protected:
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
};

// These files are placed under "pkg/". Their names mix extension case and include a space, an
// ampersand and non-ASCII bytes, so keys must reach the requests byte for byte.
const std::vector<std::pair<std::string, std::string>> package_files = {
    {"ASSETMAP.xml", "<AssetMap xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\"/>"},
    {"VOLINDEX.xml", "<VolumeIndex><Index>1</Index></VolumeIndex>"},
    {"PKL_1.xml", "<PackingList/>"},
    {"CPL_2.XML", "<CompositionPlaylist>\xC3\xA9</CompositionPlaylist>"},
    {"CPL with space & caf\xC3\xA9.xml", "<CompositionPlaylist/>"},
};

// Builds the moto seed: bucket "media" holding the package under "pkg/", two hex-bodied objects,
// and keys that lie outside the "pkg/" prefix.
json seed_objects() {
    json objects = json::array();
    for (const auto& [name, body] : package_files)
        objects.push_back({{"key", "pkg/" + name}, {"body", body}});
    // A body_hex value gives one byte per pair of hex digits, so this object has 5 bytes and the
    // next one 3; the sizes expected below are these counts.
    objects.push_back({{"key", "pkg/video.mxf"}, {"body_hex", "060e2b34ff"}});
    objects.push_back({{"key", "pkg/bad.xml"}, {"body_hex", "3cff3e"}});
    // This key contains "pkg/" but not at its start, so a listing of the "pkg/" prefix must not
    // include it.
    objects.push_back({{"key", "deeper/pkg/x.xml"}, {"body", "<x/>"}});
    // Siblings that a plain string prefix "pkg" would also list.
    objects.push_back({{"key", "pkg-old/ASSETMAP.xml"}, {"body", "<old/>"}});
    objects.push_back({{"key", "pkg.xml"}, {"body", "<top/>"}});
    return {{"buckets", {{"media", objects}}}};
}

// The location is the package's folder: its listing is the folder's, at every depth, and never a
// sibling's that a plain string prefix would also list.
TEST_F(ReadInputS3, TheLocationIsThePackagesFolder) {
    MotoServer moto(seed_objects());
    TempDir home;
    const auto env = moto.env(home.path());
    // The expected listing maps each key to its size in bytes. For the text bodies the size is the
    // length of the body string.
    ObjectListing folder = {{"pkg/video.mxf", 5}, {"pkg/bad.xml", 3}};
    for (const auto& [name, body] : package_files) folder.emplace("pkg/" + name, body.size());
    // Three spellings of the same folder: with a slash, without one (folder_prefix adds it), and
    // naming the asset map (listing_prefix strips it). All must give folder_key "pkg" and the same
    // listing.
    for (const std::string argument :
         {"s3://media/pkg/", "s3://media/pkg", "s3://media/pkg/ASSETMAP.xml"}) {
        auto input = read_package_input(argument, env);
        ASSERT_TRUE(input) << argument << input.error().message();
        ASSERT_TRUE(input->objects);
        EXPECT_EQ(input->objects->bucket, "media");
        EXPECT_EQ(input->objects->folder_key, "pkg") << argument;
        EXPECT_EQ(input->objects->listing, folder) << argument;
        // S3 input leaves root empty; only the objects field is filled.
        EXPECT_TRUE(input->root.empty());
    }
    // Naming the asset map in another case than its key names nothing, as a missing local file.
    auto wrong_case = read_package_input("s3://media/pkg/assetmap.XML", env);
    ASSERT_FALSE(wrong_case);
    EXPECT_EQ(wrong_case.error().message(), "file not found");

    // The empty key lists the whole bucket: the folder's objects plus the deeper object and the
    // two siblings, hence folder.size() + 3.
    auto whole = read_package_input("s3://media", env);
    ASSERT_TRUE(whole && whole->objects);
    EXPECT_EQ(whole->objects->folder_key, "");
    EXPECT_EQ(whole->objects->listing.size(), folder.size() + 3);

    // A prefix with no objects is not an error at this stage; only the listing comes back empty.
    auto nothing = read_package_input("s3://media/no-such-prefix/", env);
    ASSERT_TRUE(nothing && nothing->objects);
    EXPECT_TRUE(nothing->objects->listing.empty());

    // A plain local directory path takes the file branch, so no S3 objects are set.
    auto local = read_package_input(home.path().string(), env);
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->objects);
}

// A slash is appended only when the key lacks one. The empty key stays empty, and "a//" is kept as
// it is, not collapsed.
TEST(FolderPrefix, KeyWithoutTrailingSlashBecomesAFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"pkg", "pkg/"}, {"pkg/", "pkg/"}, {"a/b", "a/b/"}, {"", ""}, {"a//", "a//"}};
    for (const auto& [key, prefix] : cases) EXPECT_EQ(folder_prefix(key), prefix) << key;
}

// Only a last component equal to the asset map name, in any case, is stripped. "ASSETMAP.xml" at
// the root gives the empty prefix, and lookalike names are taken as folders.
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

// Every case fails while listing, so it must come back as an Io error chain whose only cause is
// the backend text.
TEST_F(ReadInputS3, ErrorChains) {
    MotoServer moto(seed_objects());
    TempDir home;
    // This endpoint uses the port that free_port returns and serves the "refused port" case.
    const std::string refused = "http://127.0.0.1:" + std::to_string(storage::testing::free_port());
    struct Case {
        std::string name;
        storage::Environment env;
        std::string argument;
        std::string inner;
    };
    // Built from isolated_env instead of moto.env, with only the endpoint added, so the request
    // cannot be constructed.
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
        auto input = read_package_input(c.argument, c.env);
        ASSERT_FALSE(input) << c.name;
        EXPECT_EQ(input.error().message(), "IO error: " + c.inner) << c.name;
        EXPECT_EQ(input.error().causes(), std::vector<std::string>{c.inner}) << c.name;
        // The secret access key moto issued must never appear in the error message.
        const std::string secret = moto.keys()["secret_access_key"];
        EXPECT_THAT(input.error().message(), ::testing::Not(::testing::HasSubstr(secret)));
    }
}

// An asset map object whose read fails ends the load with the read's own reason; only an absent
// one is missing, and the packages that lie below the folder are named then.
TEST_F(ReadInputS3, AnAssetMapThatCannotBeReadGivesTheReason) {
    // failing holds an asset map whose read the expected reason shows to be rejected. absent has
    // no asset map. outer has none of its own, but there are two below it, one with a nested
    // package.
    json objects = json::array();
    objects.push_back({{"key", "failing/ASSETMAP.xml"}, {"body_hex", "3cff3e"}});
    objects.push_back({{"key", "absent/PKL_1.xml"}, {"body", "<PackingList/>"}});
    objects.push_back({{"key", "outer/b/ASSETMAP.xml"}, {"body", "<AssetMap/>"}});
    objects.push_back({{"key", "outer/a/ASSETMAP.xml"}, {"body", "<AssetMap/>"}});
    objects.push_back({{"key", "outer/a/inner/ASSETMAP.xml"}, {"body", "<AssetMap/>"}});
    MotoServer moto(json{{"buckets", {{"media", objects}}}});
    TempDir home;
    const auto env = moto.env(home.path());
    // For "outer" only the packages a/ and b/ are named, in key order; the nested a/inner/ is not.
    const std::pair<std::string, std::string> cases[] = {
        {"s3://media/failing/",
         "ASSETMAP.xml could not be read: backend error: non-UTF-8 contents: "
         "s3://media/failing/ASSETMAP.xml"},
        {"s3://media/absent/", "Missing required file: ASSETMAP.xml"},
        {"s3://media/outer",
         "Missing required file: ASSETMAP.xml; packages below s3://media/outer/: "
         "s3://media/outer/a/, s3://media/outer/b/"},
    };
    for (const auto& [argument, message] : cases) {
        auto input = read_package_input(argument, env);
        // read_package_input only lists objects and reads nothing, so these failures come from
        // parse_package.
        ASSERT_TRUE(input) << input.error().message();
        ::testing::internal::CaptureStderr();
        // Whatever parse_package writes to stderr is captured and discarded; only the returned
        // error is checked.
        auto model = parse_package(*input);
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(model) << argument;
        EXPECT_EQ(model.error().message(), message);
    }
}

}  // namespace
}  // namespace pelvane::package
