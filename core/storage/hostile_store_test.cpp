// The S3 back end against a store that lies about lengths or ranges or never stops listing: each
// failure is that request's own, with its reason, and the requests after it still work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/object_source.hpp"
#include "core/storage/s3_storage.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::storage {
namespace {

using testing::HostileStore;
using testing::TempDir;

class HostileStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(300);
        package_.write("CPL.xml", std::string(900, ' ') + "<AssetMap/>");
        package_.write("ASSETMAP.xml", "<AssetMap/>");
        store_.emplace(package_.path().string());
    }
    void TearDown() override { alarm(0); }

    S3Client client() const {
        return S3Client::from_config(AwsConfig::load(store_->env(home_.path())));
    }
    S3Storage storage() const {
        auto created = S3Storage::create(client());
        if (!created) std::abort();
        return std::move(*created);
    }

    TempDir package_;
    TempDir home_;
    std::optional<HostileStore> store_;
};

TEST_F(HostileStoreTest, ABodyLongerThanAnnouncedFailsItsReadAndTheNextReadWorks) {
    struct Case {
        std::string bucket;
        std::string first_error;             // empty: the first read itself comes through
        std::chrono::milliseconds pause{0};  // between the first read and the next
    };
    const std::vector<Case> cases = {
        {"long",
         "backend error: S3 GetObject pkg/CPL.xml: body longer than its Content-Length of "
         "911 bytes"},
        {"chunked-long",
         "backend error: S3 GetObject pkg/CPL.xml: more bytes after the answer's end"},
        // The surplus arrives after the answer was taken: the connection holding it is not
        // used again.
        {"late", "", std::chrono::milliseconds(600)},
        // It arrives after the next request went out, as the start of that one's answer: the
        // next request goes again on a fresh connection.
        {"late", ""},
    };
    for (const auto& c : cases) {
        S3Storage s3 = storage();  // one connection, reused from read to read
        auto first = s3.read_to_string(StorageUri{"pkg/CPL.xml", c.bucket, Scheme::S3});
        if (c.first_error.empty()) {
            ASSERT_TRUE(first) << c.bucket << ": " << first.error().message();
            EXPECT_EQ(first->size(), 911u) << c.bucket;
            std::this_thread::sleep_for(c.pause);
        } else {
            ASSERT_FALSE(first) << c.bucket;
            EXPECT_EQ(first.error().message(), c.first_error);
        }
        for (int round = 0; round < 2; ++round) {
            auto next = s3.read_to_string(StorageUri{"pkg/ASSETMAP.xml", c.bucket, Scheme::S3});
            ASSERT_TRUE(next) << c.bucket << ": " << next.error().message();
            EXPECT_EQ(*next, "<AssetMap/>") << c.bucket;
        }
    }
}

TEST_F(HostileStoreTest, RangedReadsTakeNoMoreThanAsked) {
    const S3Client s3 = client();
    auto part = s3.get_object_range("range-long", "pkg/CPL.xml", 0, 10, std::nullopt);
    ASSERT_FALSE(part);
    EXPECT_EQ(part.error().kind, S3FailureKind::TooLong);
    EXPECT_EQ(part.error().reason, "body longer than the 10 bytes asked");
    // Retried, then failed with how far the body got.
    auto short_part = s3.get_object_range("short", "pkg/CPL.xml", 0, 2000, std::nullopt);
    ASSERT_FALSE(short_part);
    EXPECT_EQ(short_part.error().kind, S3FailureKind::Body);
    EXPECT_EQ(short_part.error().reason, "body ended after 10 of 911 bytes");
    auto whole = s3.get_object_range("plain", "pkg/ASSETMAP.xml", 0, 100, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, "<AssetMap/>");
}

// The bound on a ranged read is for the part asked; an error answer's document may be longer
// than a short last part, and keeps its meaning.
TEST_F(HostileStoreTest, ErrorAnswersLongerThanTheRangeAskedKeepTheirMeaning) {
    const S3Client s3 = client();
    // 503 SlowDown, 37 bytes, then the 11-byte object: retried and read.
    auto retried = s3.get_object_range("flaky", "pkg/ASSETMAP.xml", 0, 11, std::nullopt);
    ASSERT_TRUE(retried) << retried.error().reason;
    EXPECT_EQ(retried->bytes, "<AssetMap/>");
    struct Case {
        std::string key;
        std::optional<std::string> if_match;
        long status;
    };
    const std::vector<Case> cases = {
        {"pkg/missing.xml", std::nullopt, 404},
        {"pkg/ASSETMAP.xml", "\"other\"", 412},
    };
    for (const auto& c : cases) {
        auto part = s3.get_object_range("plain", c.key, 0, 4, c.if_match);
        ASSERT_FALSE(part) << c.key;
        EXPECT_EQ(part.error().kind, S3FailureKind::Service) << c.key;
        EXPECT_EQ(part.error().status, c.status) << c.key;
    }
}

TEST_F(HostileStoreTest, ListingsThatWouldNotEndOrFitAreRefused) {
    struct Case {
        std::string bucket;
        std::string error;
        int max_seconds;
    };
    const std::vector<Case> cases = {
        {"huge-close",
         "S3 ListObjectsV2: listing page larger than 16 MiB from s3://huge-close/pkg/", 60},
        {"fresh-empty",
         "S3 ListObjectsV2: more than 10,000 listing pages under s3://fresh-empty/pkg/; an IMF "
         "package prefix holds far fewer objects",
         120},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        auto entries = storage().list(StorageUri{"pkg/", c.bucket, Scheme::S3});
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(entries) << c.bucket;
        EXPECT_EQ(entries.error().message(), "backend error: " + c.error);
        EXPECT_LT(took, std::chrono::seconds(c.max_seconds)) << c.bucket;
    }
}

// Keys that XML 1.0 cannot carry, or would change (CR), come through the URL-encoded listing as
// their raw bytes, and each object is then read under exactly that key: the store serves these
// objects under no other.
TEST_F(HostileStoreTest, KeysWithLineBreaksAndInvalidUtf8AreListedAndReadUnderTheirRawKeys) {
    const std::vector<std::pair<std::string, std::string>> odd = {
        {"pkg/odd\rcr.xml", "<Odd n=\"0\"/>\xff"},
        {"pkg/odd\nlf.xml", "<Odd n=\"1\"/>\xff"},
        {"pkg/odd\xff"
         "byte.xml",
         "<Odd n=\"2\"/>\xff"},
        {"pkg/odd+plus space.xml", "<Odd n=\"3\"/>\xff"},
    };
    S3Storage s3 = storage();
    auto entries = s3.list(StorageUri{"pkg/", "odd-keys", Scheme::S3});
    ASSERT_TRUE(entries) << entries.error().message();
    std::vector<std::string> paths;
    for (const auto& e : *entries) paths.push_back(e.path);
    EXPECT_THAT(paths, ::testing::ElementsAre(
                           "s3://odd-keys/pkg/ASSETMAP.xml", "s3://odd-keys/pkg/CPL.xml",
                           "s3://odd-keys/" + odd[0].first, "s3://odd-keys/" + odd[1].first,
                           "s3://odd-keys/" + odd[2].first, "s3://odd-keys/" + odd[3].first));
    const S3Client raw = client();
    for (std::size_t i = 0; i < odd.size(); ++i) {
        const auto& [key, body] = odd[i];
        EXPECT_EQ((*entries)[2 + i].size, body.size()) << key;
        auto bytes = raw.get_object("odd-keys", key, 1000);
        ASSERT_TRUE(bytes) << key << ": " << failure_text(bytes.error());
        EXPECT_EQ(*bytes, body);
        // The object itself was reached: only its bytes are refused.
        auto text = s3.read_to_string(StorageUri{key, "odd-keys", Scheme::S3});
        ASSERT_FALSE(text) << key;
        EXPECT_EQ(text.error().message(),
                  "backend error: non-UTF-8 contents: s3://odd-keys/" + to_utf8_lossy(key));
    }
}

TEST_F(HostileStoreTest, ListingsThatBreakTheirOwnTermsEndTheListing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"outside",
         "listing of s3://outside/pkg/ returned key 'pkh/\\u{1b}[2Jstray.xml' outside "
         "the prefix"},
        // Across pages: the repeat is on the second.
        {"repeat", "listing of s3://repeat/pkg/ returned key 'pkg/twice\\u{1b}.xml' twice"},
        {"no-size", "listing of s3://no-size/pkg/ returned key 'pkg/ASSETMAP.xml' without a size"},
    };
    for (const auto& [bucket, reason] : cases) {
        auto entries = storage().list(StorageUri{"pkg/", bucket, Scheme::S3});
        ASSERT_FALSE(entries) << bucket;
        EXPECT_EQ(entries.error().message(),
                  "backend error: S3 ListObjectsV2: response error: " + reason);
    }
}

// Ranged reads of a track file from stores whose answers are not the part asked: each is a
// failure that names the object and both ranges, and an honest answer passes, the short last
// part of an object among them.
TEST(HostileStoreRanges, AnAnswerIsTakenOnlyForThePartAsked) {
    alarm(120);
    constexpr std::uint64_t kSize = 651208;
    TempDir package;
    std::string bytes(kSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    package.write("track.mxf", bytes);
    package.write("empty.mxf", "");
    const HostileStore store(package.path().string());
    TempDir home;
    const S3Client s3 = S3Client::from_config(AwsConfig::load(store.env(home.path())));

    struct Case {
        std::string bucket;
        std::uint64_t offset;
        std::uint64_t length;
        std::optional<ListedSize> listed;
        std::string error;  // empty: the part asked comes through
        std::string key = "pkg/track.mxf";
    };
    const ListedSize first{kSize, true};
    const ListedSize later{kSize, false};
    const auto wrong = [](const std::string& bucket, const std::string& returned,
                          const std::string& asked) {
        return "response error: ranged read of s3://" + bucket + "/pkg/track.mxf returned " +
               returned + " for " + asked;
    };
    const std::vector<Case> cases = {
        // The whole short object for a first part of 1 MiB.
        {"plain", 0, 1 << 20, first, ""},
        {"plain", 65536, 65536, later, ""},
        {"range-start-mxf", 65536, 65536, later,
         wrong("range-start-mxf", "bytes 0-65535/651208", "65536-131071")},
        {"range-end-mxf", 0, 1 << 20, first,
         wrong("range-end-mxf", "bytes 0-651206/651208", "0-1048575")},
        {"range-end-mxf", 65536, 65536, later,
         wrong("range-end-mxf", "bytes 65536-131070/651208", "65536-131071")},
        {"range-total-mxf", 0, 65536, first,
         wrong("range-total-mxf", "bytes 0-65535/2604832", "0-65535")},
        // A later total is its caller's to compare with the first's.
        {"range-total-mxf", 65536, 65536, later, ""},
        {"range-total-mxf", 0, 65536, std::nullopt, ""},
        {"range-body-mxf", 0, 65536, first,
         wrong("range-body-mxf", "bytes 0-65535/651208", "0-65535")},
        // A 200 is the whole object, taken only from offset 0 and at the listed size.
        {"ranged-200-mxf", 0, 1 << 20, first, ""},
        {"ranged-200-mxf", 0, 65536, first,
         wrong("ranged-200-mxf", "a whole object of 65536 bytes", "0-65535")},
        {"ranged-200-mxf", 65536, 65536, later,
         wrong("ranged-200-mxf", "a whole object of 65536 bytes", "65536-131071")},
        {"refuse-mxf", 0, 1 << 20, first,
         "the store refused the range 0-1048575 of an object listed at 651208 bytes"},
        {"refuse-later-mxf", 65536, 65536, later,
         "the store refused the range 65536-131071 of an object listed at 651208 bytes"},
        // Only an object listed at 0 bytes, or not listed, is read as empty from a 416.
        {"refuse-mxf", 0, 1 << 20, ListedSize{0, true}, "", "pkg/empty.mxf"},
        {"plain", 0, 1 << 20, ListedSize{0, true}, "", "pkg/empty.mxf"},
    };
    for (const auto& c : cases) {
        const std::string row = c.bucket + " " + c.key + " at " + std::to_string(c.offset);
        auto part =
            s3.get_object_range(c.bucket, c.key, c.offset, c.length, std::nullopt, c.listed);
        if (!c.error.empty()) {
            ASSERT_FALSE(part) << row;
            EXPECT_EQ(part.error().reason, c.error) << row;
            EXPECT_TRUE(part.error().complete) << row;
            continue;
        }
        ASSERT_TRUE(part) << row << ": " << part.error().reason;
        const bool empty = c.key == "pkg/empty.mxf";
        const std::string wanted =
            empty ? std::string() : bytes.substr(c.offset, std::min(c.length, kSize - c.offset));
        EXPECT_EQ(part->bytes, wanted) << row;
        if (c.bucket != "range-total-mxf") {
            EXPECT_EQ(part->object_size, empty ? 0 : kSize) << row;
        }
    }

    // The read of a package's object says the reason as it stands, with no class or status.
    const auto objects = s3_object_source(s3, "refuse-mxf");
    auto refused = objects->read("pkg/track.mxf", 0, 1 << 20, std::nullopt, first);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ObjectReadFailure::Kind::Unreadable);
    EXPECT_EQ(refused.error().message,
              "the store refused the range 0-1048575 of an object listed at 651208 bytes");
    alarm(0);
}

}  // namespace
}  // namespace pelvane::storage
