// `pelvane validate` on S3 input from a store that misbehaves: each run ends in a bounded time
// with its exit status, and names the object and the reason of each failure.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>

#include <fmt/core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::cli {
namespace {

using storage::testing::HostileStore;
using storage::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPackage = "cli/testdata/packages/cpl-id-mismatch";

// The package's documents in the order they are read: the asset map and the volume index
// together, then (once the asset map has been read) the packing lists, then the composition.
std::vector<std::string> package_documents(const std::filesystem::path& package,
                                           bool asset_map_read) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(package))
        names.push_back(entry.path().filename().string());
    const auto rank = [](const std::string& name) {
        for (int i = 0; const char* start : {"ASSETMAP", "VOLINDEX", "PKL", "extra", "CPL"}) {
            if (name.starts_with(start)) return i;
            ++i;
        }
        return 5;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return std::pair(rank(a), a) < std::pair(rank(b), b);
    });
    if (!asset_map_read) std::erase_if(names, [&](const std::string& n) { return rank(n) > 1; });
    return names;
}

// Keys of this run that must never reach the output.
constexpr const char* kSecretKey = HostileStore::kSecretAccessKey;
constexpr const char* kSessionToken = "hostile-session-token-7f3a";

std::uint64_t size_of(const std::string& name) {
    return std::filesystem::file_size(testing::source_path(kPackage) + "/" + name);
}

// The error that ends a run whose listing fails.
std::string listing_error(const std::string& bucket, const std::string& reason) {
    const std::string inner = "backend error: S3 ListObjectsV2: " + reason;
    return "Error: cannot read package at s3://" + bucket +
           "/pkg\n\nCaused by:\n    0: IO error: " + inner + "\n    1: " + inner + "\n";
}

struct Row {
    std::string bucket;
    // The warning's error part for each document, from its name; none when every one is read.
    std::function<std::string(const std::string&)> document_error;
    std::string listing_reason;  // for a failing listing, instead
    std::chrono::seconds bound;
    std::string attempts = "3";
    // XML documents added to the package beside its own, so that the readers running at once
    // each reuse their connection.
    int extra_documents = 0;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.bucket << " with " << row.attempts << " attempt(s)";
}

std::string timed_out(const std::string& name) {
    return "S3 GetObject pkg/" + name + ": timed out: fewer than 1024 bytes a second for 2 s";
}

// The time-outs take 2 s here instead of 30: three attempts with their backoff make about 9 s
// for each document, all documents at once, against four times that one after another.
const std::vector<Row> rows = {
    {"drip", timed_out, "", std::chrono::seconds(20)},
    {"stall", timed_out, "", std::chrono::seconds(20)},
    // One attempt: the first document's request goes out on the listing's connection.
    {"stall", timed_out, "", std::chrono::seconds(15), "1"},
    {"short",
     [](const std::string& name) {
         return fmt::format("S3 read body pkg/{}: body ended after 10 of {} bytes", name,
                            size_of(name));
     },
     "", std::chrono::seconds(20)},
    {"long",
     [](const std::string& name) {
         return !name.starts_with("CPL")
                    ? std::string()
                    : fmt::format(
                          "S3 GetObject pkg/{}: body longer than its Content-Length "
                          "of {} bytes",
                          name, size_of(name));
     },
     "", std::chrono::seconds(20)},
    {"bigdoc",
     [](const std::string& name) {
         return !name.starts_with("CPL") ? std::string()
                                         : "larger than the 1073741824-byte limit for XML "
                                           "documents: s3://bigdoc/pkg/" +
                                               name;
     },
     "", std::chrono::seconds(20)},
    {"flaky", [](const std::string&) { return std::string(); }, "", std::chrono::seconds(20)},
    // Every answer's surplus arrives after the next request on its connection has gone out, and
    // is read as the start of that request's answer: the request goes again on a fresh
    // connection, and every document comes through.
    {"late-all", [](const std::string&) { return std::string(); }, "", std::chrono::seconds(30),
     "3", 40},
    // Fast bursts far apart: above the floor for a moment, below it on average.
    {"burst", timed_out, "", std::chrono::seconds(25)},
    {"fresh", nullptr,
     "more than 1,000,000 objects under s3://fresh/pkg/; an IMF package prefix holds far "
     "fewer",
     std::chrono::seconds(120)},
    {"stall-list", nullptr, "timed out: fewer than 1024 bytes a second for 2 s",
     std::chrono::seconds(20)},
    {"many", nullptr,
     "response error: listing page with more than the 1000 keys asked from s3://many/pkg/",
     std::chrono::seconds(20)},
    {"huge", nullptr, "listing page larger than 16 MiB from s3://huge/pkg/",
     std::chrono::seconds(20)},
};

class HostileStoreE2e : public ::testing::TestWithParam<Row> {
  protected:
    // A hard bound on the test: the process dies, and the store with it, if anything hangs.
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
};

TEST_P(HostileStoreE2e, EndsInBoundedTimeNamingObjectAndReason) {
    const Row& row = GetParam();
    TempDir package;
    for (const auto& entry : std::filesystem::directory_iterator(testing::source_path(kPackage)))
        std::filesystem::copy_file(entry.path(), package.path() / entry.path().filename());
    // Extra documents are declared as packing lists, so that each is read.
    std::string extra_assets;
    for (int i = 0; i < row.extra_documents; ++i) {
        const std::string name = fmt::format("extra{:02}.xml", i);
        package.write(name, "<Extra/>");
        extra_assets += fmt::format(
            "<Asset><Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-0000000001{:02}</Id><PackingList>true"
            "</PackingList><ChunkList><Chunk><Path>{}</Path></Chunk></ChunkList></Asset>",
            i, name);
    }
    if (!extra_assets.empty()) {
        testing::replace_in(package.path() / "ASSETMAP.xml", "</AssetList>",
                            extra_assets + "</AssetList>");
    }
    const std::string assets_line =
        fmt::format("ok  ASSETMAP.xml — {} assets", 2 + row.extra_documents);
    HostileStore store(package.path().string());
    TempDir home;
    const auto env = store.env(home.path());
    testing::RunOptions options;
    for (const auto& [name, value] : env.vars) options.env.emplace_back(name, value);
    options.env.emplace_back("PELVANE_TEST_S3_LOW_SPEED_TIME", "2");
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        options.env.emplace_back(proxy, std::nullopt);
    options.env.emplace_back("AWS_MAX_ATTEMPTS", row.attempts);
    options.env.emplace_back("AWS_SESSION_TOKEN", kSessionToken);

    {
        const auto start = std::chrono::steady_clock::now();
        const auto result = testing::run_pelvane(
            {"validate", "s3://" + row.bucket + "/pkg", "--skip-hashes"}, options);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, row.bound) << row.bucket;
        EXPECT_EQ(result.status, 1) << row.bucket;
        for (const char* secret : {kSecretKey, kSessionToken}) {
            EXPECT_THAT(result.err, Not(HasSubstr(secret))) << row.bucket;
            EXPECT_THAT(result.out, Not(HasSubstr(secret))) << row.bucket;
        }
        if (!row.document_error) {
            EXPECT_EQ(result.err, listing_error(row.bucket, row.listing_reason)) << row.bucket;
            EXPECT_EQ(result.out, "") << row.bucket;
            return;
        }
        std::string warnings;
        std::size_t unread = 0;
        const bool asset_map_read = row.document_error("ASSETMAP.xml").empty();
        for (const auto& document : package_documents(package.path(), asset_map_read)) {
            const std::string error = row.document_error(document);
            if (error.empty()) continue;
            ++unread;
            warnings += "Warning: failed to read XML file s3://" + row.bucket + "/pkg/" + document +
                        ": backend error: " + error + "\n";
        }
        EXPECT_THAT(result.err, HasSubstr(warnings)) << row.bucket;
        std::size_t warned = 0;
        for (auto at = result.err.find("Warning:"); at != std::string::npos;
             at = result.err.find("Warning:", at + 1)) {
            ++warned;
        }
        EXPECT_EQ(warned, unread) << row.bucket << "\n" << result.err;
        if (unread == 0) {
            EXPECT_THAT(result.out, HasSubstr(assets_line + "\n  ok  1 CPL(s), 1 PKL(s)"))
                << row.bucket;
        } else if (unread == 1) {
            // Only the refused CPL is missing: the other documents came through.
            EXPECT_THAT(result.out, HasSubstr(assets_line + "\n  ok  0 CPL(s), 1 PKL(s)"))
                << row.bucket;
        }
    }
}

// A store serves a track file's first GET from one version and every later GET from another,
// the packing list made for the later bytes: good bytes then bytes whose operational pattern is
// not OP1a, or the other way round, or (from a store that ignores If-Match) bad bytes that are
// also longer than the listing says. The header checks and the digest speak of one version or
// the run says the object changed: never "valid".
TEST(HostileStoreVersions, TrackFileChangedAfterItsHeaderReadIsNeverValid) {
    alarm(180);
    const std::string video = "VIDEO_6ed567b7-c030-46d6-9c1c-0f09bab4b962.mxf";
    const std::string source = testing::source_path("examples/ht-imp");
    const std::string good = testing::read_file(source + "/" + video);
    std::string bad = good;
    bad[84 + 12] = 0x02;  // byte 12 of the operational pattern label: OP2a
    struct Case {
        std::string bucket;
        bool good_first;
        bool later_longer;
    };
    for (const Case& c : {Case{"swap-mxf", true, false}, Case{"swap-mxf", false, false},
                          Case{"swap-blind-mxf", true, true}}) {
        const std::string name = c.bucket + (c.good_first ? " good first" : " bad first");
        const std::string later_bytes =
            c.good_first ? (c.later_longer ? bad + "0123456789" : bad) : good;
        TempDir first;
        TempDir later;
        for (const auto& entry : std::filesystem::directory_iterator(source))
            std::filesystem::copy_file(entry.path(), first.path() / entry.path().filename());
        testing::write_file(first.path() / video, c.good_first ? good : bad);
        testing::write_file(later.path() / video, later_bytes);
        testing::replace_in(first.path() / "PKL_52f61ec0-1517-49b7-a8e2-941c0200c69a.xml",
                            testing::pkl_sha1(good), testing::pkl_sha1(later_bytes));
        HostileStore store(first.path().string(), later.path().string());
        TempDir home;
        testing::RunOptions options;
        for (const auto& [var, value] : store.env(home.path()).vars)
            options.env.emplace_back(var, value);
        const auto result =
            testing::run_pelvane({"validate", "s3://" + c.bucket + "/pkg"}, options);
        EXPECT_EQ(result.status, 1) << name << "\n" << result.out;
        EXPECT_THAT(result.out, Not(HasSubstr("\nvalid"))) << name;
        EXPECT_THAT(result.out, HasSubstr("PELVANE:Package/FileChangedDuringHash")) << name;
        EXPECT_THAT(result.out, HasSubstr("'s3://" + c.bucket + "/pkg/" + video +
                                          "' changed between its header checks and its digest; "
                                          "verify it again when nothing writes to the package"))
            << name << "\n"
            << result.out;
        EXPECT_THAT(result.out, HasSubstr(video + " \u2014 changed since its header checks (3MB)"))
            << name << "\n"
            << result.out;
        // The other track file is one version throughout, and verified.
        EXPECT_THAT(result.out, Not(HasSubstr("FILE-HASH-ERROR"))) << name << "\n" << result.out;
    }
    alarm(0);
}

INSTANTIATE_TEST_SUITE_P(Stores, HostileStoreE2e, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name = info.param.bucket + "_" + info.param.attempts;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace pelvane::cli
