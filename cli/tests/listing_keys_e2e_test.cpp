// `pelvane validate` on S3 input whose keys hold controls, line breaks, formatting characters or
// invalid UTF-8: each object is read under its own key and named escaped; a listing that returns
// keys outside the prefix, a key twice or an entry without a size ends the run as every listing
// failure does.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/tests/run_binary.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::cli::listing_keys_test {
namespace {

using storage::testing::HostileStore;
using storage::testing::MotoServer;
using storage::testing::TempDir;
using ::testing::HasSubstr;

constexpr const char* kPackage = "cli/testdata/packages/cpl-id-mismatch";

testing::RunOptions options_for(const storage::Environment& env) {
    testing::RunOptions options;
    for (const auto& [name, value] : env.vars) options.env.emplace_back(name, value);
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        options.env.emplace_back(proxy, std::nullopt);
    return options;
}

// The offset of the first control or bidirectional formatting character other than the layout's
// line feeds, or npos.
std::size_t first_raw_control(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7f) return i;
        if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return i;
        if (text.compare(i, 3, "\xe2\x80\xae") == 0) return i;
    }
    return std::string::npos;
}

std::string unreadable_warning(const std::string& bucket, const std::string& shown_key) {
    const std::string location = "s3://" + bucket + "/" + shown_key;
    return "Warning: failed to read XML file " + location +
           ": backend error: non-UTF-8 contents: " + location + "\n";
}

// The asset map with one packing-list asset more for each chunk path, which is written into the
// document as it stands (character references where a key holds what XML cannot carry raw).
std::string declaring(std::string asset_map, const std::vector<std::string>& paths) {
    std::string assets;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        assets += "<Asset><Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-" + std::string(10, '0') +
                  std::to_string(10 + i) +
                  "</Id><PackingList>true</PackingList><ChunkList><Chunk><Path>" + paths[i] +
                  "</Path></Chunk></ChunkList></Asset>";
    }
    const auto end = asset_map.find("</AssetList>");
    asset_map.insert(end, assets);
    return asset_map;
}

// One stand-in for the suite, serving the small package with the objects of odd keys declared in
// its asset map (all but the one whose key is not UTF-8, which no document can name).
class HostileListingE2e : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        package_ = std::make_unique<TempDir>();
        for (const auto& entry :
             std::filesystem::directory_iterator(testing::source_path(kPackage))) {
            std::filesystem::copy_file(entry.path(), package_->path() / entry.path().filename());
        }
        const auto asset_map = package_->path() / "ASSETMAP.xml";
        std::string text;
        {
            std::ifstream in(asset_map, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::ofstream(asset_map, std::ios::binary | std::ios::trunc)
            << declaring(text, {"odd&#xD;cr.xml", "odd&#xA;lf.xml", "odd+plus space.xml"});
        store_ = std::make_unique<HostileStore>(package_->path().string());
        home_ = std::make_unique<TempDir>();
    }
    static void TearDownTestSuite() {
        store_.reset();
        package_.reset();
        home_.reset();
    }
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }

    static testing::RunResult validate(const std::string& bucket,
                                       std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"validate", "s3://" + bucket + "/pkg", "--skip-hashes"};
        args.insert(args.end(), extra.begin(), extra.end());
        return testing::run_pelvane(args, options_for(store_->env(home_->path())));
    }

    static inline std::unique_ptr<TempDir> package_;
    static inline std::unique_ptr<HostileStore> store_;
    static inline std::unique_ptr<TempDir> home_;
};

TEST_F(HostileListingE2e, ListingThatBreaksItsTermsEndsTheRunInEveryFormat) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"outside",
         "listing of s3://outside/pkg/ returned key 'pkh/\\u{1b}[2Jstray.xml' outside the prefix"},
        {"repeat", "listing of s3://repeat/pkg/ returned key 'pkg/twice\\u{1b}.xml' twice"},
        {"no-size", "listing of s3://no-size/pkg/ returned key 'pkg/ASSETMAP.xml' without a size"},
    };
    for (const auto& [bucket, reason] : cases) {
        const std::string inner = "backend error: S3 ListObjectsV2: response error: " + reason;
        const auto summary = validate(bucket);
        EXPECT_EQ(summary.status, 1) << bucket;
        EXPECT_EQ(summary.out, "") << bucket;
        EXPECT_EQ(summary.err, "Error: cannot read package at s3://" + bucket +
                                   "/pkg\n\nCaused by:\n    0: IO error: " + inner +
                                   "\n    1: " + inner + "\n");

        const auto json = validate(bucket, {"--format", "json"});
        EXPECT_EQ(json.status, 0) << bucket;
        EXPECT_EQ(json.err, "") << bucket;
        const auto report = nlohmann::json::parse(json.out);
        ASSERT_EQ(report["critical"].size(), 1u) << json.out;
        EXPECT_EQ(report["critical"][0]["code"], "PARSE-PACKAGE-FAILED");
        EXPECT_EQ(report["critical"][0]["message"],
                  "Failed to load IMF package: IO error: " + inner);
        EXPECT_EQ(first_raw_control(json.out), std::string::npos) << bucket;
    }
}

// Each declared one is read under its raw key (the store would answer 404 to any other) and
// refused for its bytes alone; the warning names it escaped. The one no document can name is
// never read, and is named escaped as an object the asset map does not list.
TEST_F(HostileListingE2e, KeysWithLineBreaksAndInvalidUtf8AreReadAndNamedEscaped) {
    const auto result = validate("odd-keys");
    for (const char* shown :
         {"pkg/odd\\u{d}cr.xml", "pkg/odd\\u{a}lf.xml", "pkg/odd+plus space.xml"}) {
        EXPECT_THAT(result.err, HasSubstr(unreadable_warning("odd-keys", shown))) << result.err;
    }
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("byte.xml")));
    EXPECT_THAT(result.out, HasSubstr("odd\xef\xbf\xbd"
                                      "byte.xml"))
        << result.out;
    EXPECT_EQ(first_raw_control(result.err), std::string::npos) << result.err;
    EXPECT_EQ(first_raw_control(result.out), std::string::npos) << result.out;
    EXPECT_THAT(result.out, HasSubstr("ok  ASSETMAP.xml — 5 assets")) << result.out;
}

// The same through moto, which encodes the listing's names when asked: keys that the asset map
// carries raw or as character references are read; one that no XML document can carry (an
// escape character) is never read, and is named escaped as an object the asset map does not
// list.
TEST(MotoListingE2e, KeysWithControlsAndFormattingCharactersAreReadAndNamedEscaped) {
    alarm(300);
    struct Key {
        std::string raw;
        std::string shown;
        std::string in_xml;
    };
    const std::vector<Key> keys = {
        {"100%.xml", "100%.xml", "100%.xml"},
        {"a+b c.xml", "a+b c.xml", "a+b c.xml"},
        {"esc\x1b[2J.xml", "esc\\u{1b}[2J.xml", ""},
        {"tab\t.xml", "tab\\u{9}.xml", "tab&#x9;.xml"},
        {"del\x7f.xml", "del\\u{7f}.xml", "del\x7f.xml"},
        {"c1\xc2\x9b.xml", "c1\\u{9b}.xml", "c1&#x9B;.xml"},
        {"bidi\xe2\x80\xae.xml", "bidi\\u{202e}.xml", "bidi\xe2\x80\xae.xml"},
        {"fffd\xef\xbf\xbd.xml", "fffd\xef\xbf\xbd.xml", "fffd\xef\xbf\xbd.xml"},
    };
    std::vector<std::string> declared;
    for (const auto& key : keys) {
        if (!key.in_xml.empty()) declared.push_back(key.in_xml);
    }
    nlohmann::json objects = nlohmann::json::array();
    for (const auto& entry : std::filesystem::directory_iterator(testing::source_path(kPackage))) {
        const std::string name = entry.path().filename().string();
        if (name == "ASSETMAP.xml") {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            objects.push_back({{"key", "pkg/" + name}, {"body", declaring(text, declared)}});
            continue;
        }
        objects.push_back({{"key", "pkg/" + name}, {"body_file", entry.path().string()}});
    }
    for (const auto& key : keys)
        objects.push_back({{"key", "pkg/" + key.raw}, {"body_hex", "3c613ee93c2f613e"}});
    MotoServer moto(nlohmann::json{{"buckets", {{"media", objects}}}});
    TempDir home;

    const auto result = testing::run_pelvane({"validate", "s3://media/pkg", "--skip-hashes"},
                                             options_for(moto.env(home.path())));
    for (const auto& key : keys) {
        if (key.in_xml.empty()) {
            EXPECT_THAT(result.err, ::testing::Not(HasSubstr(key.shown)));
            EXPECT_THAT(result.out, HasSubstr("File '" + key.shown + "' is present")) << result.out;
            continue;
        }
        EXPECT_THAT(result.err, HasSubstr(unreadable_warning("media", "pkg/" + key.shown)))
            << result.err;
    }
    EXPECT_EQ(first_raw_control(result.err), std::string::npos) << result.err;
    EXPECT_EQ(first_raw_control(result.out), std::string::npos) << result.out;
    EXPECT_THAT(result.out, HasSubstr("ok  ASSETMAP.xml — 9 assets")) << result.out;
    alarm(0);
}

}  // namespace
}  // namespace pelvane::cli::listing_keys_test
