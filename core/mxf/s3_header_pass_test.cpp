// The header pass over S3 against the loopback stand-in (core/storage/testdata/hostile_s3.py):
// real track files draw their local findings in at most three reads each, and track-file
// reads that stall, are cut short or find the object changed end as the client's retries say,
// with the store's reason in the findings of a file that cannot be opened.
#include <cstdlib>
#include <functional>
#include <map>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/mxf/header_pass.hpp"
#include "core/mxf/test_support.hpp"
#include "core/storage/http.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::mxf_checks {
namespace {

using namespace testing;
using storage::testing::HostileStore;
using storage::testing::TempDir;

// The track files of a real package, and one whose header metadata starts past the first read
// window: a copy of a small OP1a file whose fill after the partition pack is 1.5 MiB longer.
const std::vector<std::string> kRealFiles = {
    "AUDIO_bc1a3912-a90a-41b2-b16c-0915a2a1e088.mxf",
    "Image-IMP1_01_tt.mxf",
    "Plugfest_IMSC_text_IMP1_01_en_tt.mxf",
};
const std::string kPadded = "padded.mxf";
constexpr std::size_t kPadding = 3 << 19;

Bytes padded_file() {
    Bytes bytes = read_bytes(testdata("ffmpeg/op1a_j2k.mxf"));
    // The fill triplet at 124: a 16-byte key, then a 4-byte BER length of 368 bytes.
    const std::uint32_t length = 368 + kPadding;
    EXPECT_EQ(bytes[140], 0x83);
    bytes[141] = static_cast<std::uint8_t>(length >> 16);
    bytes[142] = static_cast<std::uint8_t>(length >> 8);
    bytes[143] = static_cast<std::uint8_t>(length);
    bytes.insert(bytes.begin() + 144, kPadding, 0x00);
    return bytes;
}

class S3HeaderPass : public ::testing::Test {
  protected:
    void SetUp() override {
        alarm(300);
        // The speed floor's window, 30 s in use, is 2 s here: a stalled read times out soon.
        setenv("PELVANE_TEST_S3_LOW_SPEED_TIME", "2", 1);
        const auto mxf_type = assetmap::classify_mime_type("application/mxf");
        assetmap::PackingList pkl;
        local_.root_path = package_.path();
        std::vector<std::string> names = kRealFiles;
        names.push_back(kPadded);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            std::filesystem::path path = package_.path() / name;
            if (name == kPadded) {
                const Bytes bytes = padded_file();
                package_.write(name, text_of(bytes));
            } else {
                std::filesystem::copy_file(testdata("photon/TimedTextImageAndTextProfile/" + name),
                                           path);
            }
            assetmap::PklAsset asset;
            asset.id = *types::ImfUuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", i));
            asset.mime_type = mxf_type;
            pkl.asset_list.assets.push_back(asset);
            local_.asset_paths[asset.id] = path;
            remote_.asset_paths[asset.id] = name;
            sizes_[name] = std::filesystem::file_size(path);
            paths_[name] = path;
        }
        local_.packing_lists[*types::ImfUuid::parse("00000000-0000-4000-8000-0000000000aa")] = pkl;
        remote_.packing_lists = local_.packing_lists;
        local_report_ = diagnostics::ValidationReport::make();
        validate_mxf_headers(local_, local_report_);
        store_.emplace(package_.path().string());
    }
    void TearDown() override { alarm(0); }

    // Requests the store has served so far, this question not counted.
    long served() const {
        storage::HttpRequest request;
        request.url = store_->endpoint() + "/requests";
        auto answer = storage::http_send(request);
        if (!answer || answer->status != 200) return -1;
        return std::stol(answer->body) - 1;
    }

    struct Run {
        diagnostics::ValidationReport report;
        long requests;
    };
    Run run(const std::string& bucket) const {
        const auto objects = storage::s3_object_source(
            storage::S3Client::from_config(storage::AwsConfig::load(store_->env(home_.path()))),
            bucket);
        const long before = served();
        Run out{diagnostics::ValidationReport::make(), 0};
        validate_mxf_headers(remote_, *objects, bucket, "pkg", nullptr, out.report);
        out.requests = served() - before - 1;
        return out;
    }

    // The local findings, with each file's as the object draws them: as they are, or, for a
    // file whose read fails with a reason, those of a file that cannot be opened.
    diagnostics::ValidationReport expected(
        const std::string& bucket, const std::function<std::string(const std::string&)>& reason) {
        std::map<std::filesystem::path, std::filesystem::path> names;
        for (const auto& [name, path] : paths_) names[path] = "s3://" + bucket + "/pkg/" + name;
        const auto moved = moved_report(local_report_, names);
        std::vector<diagnostics::ValidationIssue> findings;
        for (const auto& issue : local_.packing_lists.begin()->second.asset_list.assets) {
            const std::string name = remote_.asset_paths.at(issue.id).string();
            const std::filesystem::path location = names.at(paths_.at(name));
            const std::string why = reason(name);
            if (why.empty()) {
                for (const auto* finding : all_findings(moved)) {
                    if (finding->location.file == location) findings.push_back(*finding);
                }
                continue;
            }
            const auto located = [&](diagnostics::ValidationIssue finding) {
                diagnostics::Location at;
                at.file = location;
                return std::move(finding)
                    .with_location(std::move(at))
                    .with_context("asset_uuid", types::to_string(issue.id));
            };
            const std::string shown = location.string();
            findings.push_back(located(diagnostics::ValidationIssue::from_code(
                diagnostics::PelvaneMxfCode::OpenFailed,
                "Could not open MXF file " + shown + ": " + why)));
            findings.push_back(located(diagnostics::ValidationIssue::from_code(
                diagnostics::PelvaneMxfCode::RegXmlConversionFailed,
                "Could not convert MXF header metadata of " + shown +
                    " to RegXML: I/O error: " + why)));
            findings.push_back(located(diagnostics::ValidationIssue::make(
                diagnostics::IssueSeverity::Warning,
                diagnostics::Category{diagnostics::Category::Kind::Asset, {}},
                diagnostics::St377_1_2011::ParseError,
                "Could not parse MXF header of '" + name + "': IO error: " + why)));
        }
        return report_of(std::move(findings));
    }

    TempDir package_;
    TempDir home_;
    package::Package local_;
    package::Package remote_;
    diagnostics::ValidationReport local_report_;
    std::map<std::string, std::uint64_t> sizes_;
    std::map<std::string, std::filesystem::path> paths_;
    std::optional<HostileStore> store_;
};

TEST_F(S3HeaderPass, RealTrackFilesDrawTheirLocalFindingsInAtMostThreeReadsEach) {
    ASSERT_GE(all_findings(local_report_).size(), 4u);
    const auto none = [](const std::string&) { return std::string(); };
    const Run plain = run("plain");
    const auto wanted = expected("plain", none);
    EXPECT_EQ(lines(plain.report), lines(wanted));
    EXPECT_TRUE(same_findings(plain.report, wanted));
    // One window for each small file; the padded one's header metadata is in its second.
    EXPECT_EQ(plain.requests, 5);
    EXPECT_LE(plain.requests, 3 * 4);
}

TEST_F(S3HeaderPass, FailingTrackFileReadsFollowTheRetryRules) {
    const std::string changed =
        "the object changed during the read (its entity tag no longer matches)";
    struct Row {
        std::string bucket;
        std::function<std::string(const std::string&)> reason;  // empty: the local findings
        long requests;
    };
    const Row rows[] = {
        // Three attempts at each file's first window, each ended by the speed floor.
        {"stall-mxf",
         [](const std::string&) {
             return std::string(
                 "S3 read failed: timed out: fewer than 1024 bytes a second for 2 s");
         },
         3 * 4},
        {"short-mxf",
         [&](const std::string& name) {
             const auto asked = std::min<std::uint64_t>(sizes_.at(name), std::uint64_t{1} << 20);
             return fmt::format("S3 read failed: body ended after 10 of {} bytes", asked);
         },
         3 * 4},
        // The first read of each file is cut short and the second is whole.
        {"short-once-mxf", [](const std::string&) { return std::string(); }, 2 * 4 + 1},
        // Only the padded file is read twice, and its second read finds the object changed.
        {"changed-mxf",
         [&](const std::string& name) { return name == kPadded ? changed : std::string(); }, 5},
    };
    for (const auto& row : rows) {
        const Run result = run(row.bucket);
        const auto wanted = expected(row.bucket, row.reason);
        EXPECT_EQ(lines(result.report), lines(wanted)) << row.bucket;
        EXPECT_TRUE(same_findings(result.report, wanted)) << row.bucket;
        EXPECT_EQ(result.requests, row.requests) << row.bucket;
    }
}

}  // namespace
}  // namespace pelvane::mxf_checks
