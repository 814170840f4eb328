// The header pass over S3 against the loopback stand-in (core/storage/testdata/hostile_s3.py):
// real track files draw their local findings in at most three reads each, and track-file
// reads that stall, are cut short, find the object changed or get an answer that is not the
// part asked end as the client says, with the store's reason in the findings of a file that
// cannot be opened. Objects whose header metadata is huge are read within one memory budget
// beside the largest: eight of them cost what one costs from a folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>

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
    // With `listed`, against the listing of the package's files.
    Run run(const std::string& bucket, bool listed = false) const {
        const auto objects = storage::s3_object_source(
            storage::S3Client::from_config(storage::AwsConfig::load(store_->env(home_.path()))),
            bucket);
        package::ObjectListing listing;
        for (const auto& [name, size] : sizes_) listing["pkg/" + name] = size;
        const long before = served();
        Run out{diagnostics::ValidationReport::make(), 0};
        validate_mxf_headers(remote_, *objects, bucket, "pkg", listed ? &listing : nullptr,
                             out.report);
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

// An answer that is not the part asked, or a refusal of a part the listing says is there, fails
// its object with a reason that names the object and both ranges, and only the objects that got
// such an answer: the others draw their local findings.
TEST_F(S3HeaderPass, AnswersThatAreNotThePartAskedFailTheirObject) {
    constexpr std::uint64_t kWindow = 1 << 20;
    // The last byte that a window of the object holds.
    const auto last = [&](const std::string& name, std::uint64_t window) {
        return std::min(sizes_.at(name), (window + 1) * kWindow) - 1;
    };
    // The part a window asks, "first-last": the first asks a whole window, the size unknown.
    const auto asked = [&](const std::string& name, std::uint64_t window) {
        if (window == 0) return fmt::format("0-{}", kWindow - 1);
        return fmt::format("{}-{}", window * kWindow, last(name, window));
    };
    const auto wrong = [&](const std::string& bucket, const std::string& name, std::uint64_t window,
                           const std::string& returned) {
        return fmt::format("response error: ranged read of s3://{}/pkg/{} returned {} for {}",
                           bucket, name, returned, asked(name, window));
    };
    struct Row {
        std::string bucket;
        std::function<std::string(const std::string&)> reason;  // empty: the local findings
    };
    const Row rows[] = {
        // The second window of the padded file is answered with the first bytes.
        {"range-start-mxf",
         [&](const std::string& name) {
             if (name != kPadded) return std::string();
             const std::uint64_t count = last(name, 1) - kWindow + 1;
             return wrong("range-start-mxf", name, 1,
                          fmt::format("bytes 0-{}/{}", count - 1, sizes_.at(name)));
         }},
        {"range-end-mxf",
         [&](const std::string& name) {
             return wrong("range-end-mxf", name, 0,
                          fmt::format("bytes 0-{}/{}", last(name, 0) - 1, sizes_.at(name)));
         }},
        // Four times the listed size: a first answer must give the listed one.
        {"range-total-mxf",
         [&](const std::string& name) {
             return wrong("range-total-mxf", name, 0,
                          fmt::format("bytes 0-{}/{}", last(name, 0), 4 * sizes_.at(name)));
         }},
        {"range-body-mxf",
         [&](const std::string& name) {
             return wrong("range-body-mxf", name, 0,
                          fmt::format("bytes 0-{}/{}", last(name, 0), sizes_.at(name)));
         }},
        // A 200 is taken for the whole object only when it is of the listed size.
        {"ranged-200-mxf",
         [&](const std::string& name) {
             if (name != kPadded) return std::string();
             return wrong("ranged-200-mxf", name, 0,
                          fmt::format("a whole object of {} bytes", kWindow));
         }},
        {"refuse-mxf",
         [&](const std::string& name) {
             return fmt::format("the store refused the range {} of an object listed at {} bytes",
                                asked(name, 0), sizes_.at(name));
         }},
        {"refuse-later-mxf",
         [&](const std::string& name) {
             if (name != kPadded) return std::string();
             return fmt::format("the store refused the range {} of an object listed at {} bytes",
                                asked(name, 1), sizes_.at(name));
         }},
    };
    for (const auto& row : rows) {
        const Run result = run(row.bucket, true);
        const auto wanted = expected(row.bucket, row.reason);
        EXPECT_EQ(lines(result.report), lines(wanted)) << row.bucket;
        EXPECT_TRUE(same_findings(result.report, wanted)) << row.bucket;
    }
    // The honest store's answers, the short last window of every file among them, pass as they
    // are with the listing.
    const Run plain = run("plain", true);
    const auto none = [](const std::string&) { return std::string(); };
    EXPECT_EQ(lines(plain.report), lines(expected("plain", none)));
    EXPECT_EQ(plain.requests, 5);
}

// A copy of the small OP1a file whose header metadata holds, between the primer pack's fill and
// the first set, a dark set of `dark` zero bytes, counted in the header byte count. The zeros
// are a hole in the file: the object is large, the disk holds a few kilobytes. (Offsets past the
// set are not moved: the pass does not read them.)
void write_dark_set_file(const std::filesystem::path& path, std::uint64_t dark) {
    Bytes bytes = read_bytes(testdata("ffmpeg/op1a_j2k.mxf"));
    constexpr std::size_t kFirstSet = 2560;
    const Bytes key = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                       0x0e, 0x7f, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00};
    Bytes triplet = key;
    triplet.push_back(0x84);
    for (int shift = 24; shift >= 0; shift -= 8)
        triplet.push_back(static_cast<std::uint8_t>(dark >> shift));
    // HeaderByteCount: bytes 32 to 39 of the pack's value, which starts at 20.
    std::uint64_t count = 0;
    for (std::size_t i = 52; i < 60; ++i) count = count << 8 | bytes[i];
    count += triplet.size() + dark;
    for (std::size_t i = 59; i >= 52; --i, count >>= 8) bytes[i] = static_cast<std::uint8_t>(count);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), kFirstSet);
    out.write(reinterpret_cast<const char*>(triplet.data()),
              static_cast<std::streamsize>(triplet.size()));
    out.seekp(static_cast<std::streamoff>(dark), std::ios::cur);
    out.write(reinterpret_cast<const char*>(bytes.data() + kFirstSet),
              static_cast<std::streamsize>(bytes.size() - kFirstSet));
}

// Track files of one dark set each, as a folder and as the objects of the stand-in's bucket
// "plain", with the local findings as the objects draw them.
class DarkSetPackage {
  public:
    DarkSetPackage(int files, std::uint64_t dark) {
        assetmap::PackingList pkl;
        local_.root_path = folder_.path();
        for (int i = 0; i < files; ++i) {
            const std::string name = fmt::format("dark{}.mxf", i);
            const auto path = folder_.path() / name;
            write_dark_set_file(path, dark);
            assetmap::PklAsset asset;
            asset.id = *types::ImfUuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", i));
            asset.mime_type = assetmap::classify_mime_type("application/mxf");
            pkl.asset_list.assets.push_back(asset);
            local_.asset_paths[asset.id] = path;
            remote_.asset_paths[asset.id] = name;
            listing_["pkg/" + name] = std::filesystem::file_size(path);
            names_[path] = "s3://plain/pkg/" + name;
        }
        local_.packing_lists[*types::ImfUuid::parse("00000000-0000-4000-8000-0000000000aa")] = pkl;
        remote_.packing_lists = local_.packing_lists;
        store_.emplace(folder_.path().string());
    }

    diagnostics::ValidationReport from_folder() const {
        auto report = diagnostics::ValidationReport::make();
        validate_mxf_headers(local_, report);
        return moved_report(report, names_);
    }
    diagnostics::ValidationReport from_store(std::uint64_t set_budget = kHeaderSetBudget) const {
        const auto objects = storage::s3_object_source(
            storage::S3Client::from_config(storage::AwsConfig::load(store_->env(home_.path()))),
            "plain");
        auto report = diagnostics::ValidationReport::make();
        validate_mxf_headers(remote_, *objects, "plain", "pkg", &listing_, report, set_budget);
        return report;
    }
    // Requests the store has served so far, this question not counted.
    long served() const {
        storage::HttpRequest request;
        request.url = store_->endpoint() + "/requests";
        auto answer = storage::http_send(request);
        if (!answer || answer->status != 200) return -1;
        return std::stol(answer->body) - 1;
    }

  private:
    TempDir folder_;
    TempDir home_;
    package::Package local_;
    package::Package remote_;
    package::ObjectListing listing_;
    std::map<std::filesystem::path, std::filesystem::path> names_;
    std::optional<HostileStore> store_;
};

// Ends the test's alarm however the test ends, so that no later test of the same process is
// cut short by it.
class AlarmGuard {
  public:
    explicit AlarmGuard(unsigned seconds) { alarm(seconds); }
    ~AlarmGuard() { alarm(0); }
    AlarmGuard(const AlarmGuard&) = delete;
    AlarmGuard& operator=(const AlarmGuard&) = delete;
};

// Two objects that each need more than the budget beside the other: the second waits for room,
// giving back its windows meanwhile, and neither is read twice.
TEST(S3HeaderPassBudget, ObjectsThatDoNotFitTogetherAreReadOnceEach) {
    const AlarmGuard guard(120);
    constexpr std::uint64_t kDark = 3 << 20;
    const DarkSetPackage package(2, kDark);
    const auto local = package.from_folder();
    ASSERT_GE(all_findings(local).size(), 2u);
    // Four windows a file, and the first again for one that waited.
    struct Row {
        std::uint64_t budget;
        long most_requests;
    };
    for (const Row row : {Row{4 << 20, 8}, Row{1 << 20, 9}}) {
        const long before = package.served();
        const auto report = package.from_store(row.budget);
        const long requests = package.served() - before - 1;
        EXPECT_EQ(lines(report), lines(local)) << row.budget;
        EXPECT_TRUE(same_findings(report, local)) << row.budget;
        EXPECT_GE(requests, 8) << row.budget;
        EXPECT_LE(requests, row.most_requests) << row.budget;
    }
}

// Objects in memory whose entity tag moves on with every read that asks for none, as if each
// fresh read met a new upload of the same bytes: "v1" for an object read once, "v2" after a
// second first read.
class ReuploadedObjects final : public storage::ObjectSource {
  public:
    std::map<std::string, std::string> objects;

    std::expected<storage::ObjectRange, storage::ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match,
        const std::optional<storage::ListedSize>&) const override {
        std::lock_guard lock(mutex_);
        int& uploads = uploads_[key];
        if (!if_match) ++uploads;
        const std::string etag = fmt::format("\"v{}\"", uploads);
        if (if_match && *if_match != etag) {
            return std::unexpected(
                storage::ObjectReadFailure{storage::ObjectReadFailure::Kind::Changed, "changed"});
        }
        const std::string& bytes = objects.at(key);
        storage::ObjectRange range{{}, bytes.size(), etag};
        if (offset < bytes.size()) range.bytes = bytes.substr(offset, length);
        return range;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::map<std::string, int> uploads_;
};

// The version the pass returns for an object is that of the read its findings come from, also
// for an object that waited for room and read its windows again.
TEST(S3HeaderPassBudget, AnObjectsVersionIsThatOfTheReadItsFindingsComeFrom) {
    constexpr std::uint64_t kDark = 3 << 20;
    TempDir folder;
    ReuploadedObjects store;
    package::Package remote;
    package::ObjectListing listing;
    assetmap::PackingList pkl;
    for (int i = 0; i < 2; ++i) {
        const std::string name = fmt::format("dark{}.mxf", i);
        write_dark_set_file(folder.path() / name, kDark);
        store.objects["pkg/" + name] = text_of(read_bytes(folder.path() / name));
        listing["pkg/" + name] = store.objects["pkg/" + name].size();
        assetmap::PklAsset asset;
        asset.id = *types::ImfUuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", i));
        asset.mime_type = assetmap::classify_mime_type("application/mxf");
        pkl.asset_list.assets.push_back(asset);
        remote.asset_paths[asset.id] = name;
    }
    remote.packing_lists[*types::ImfUuid::parse("00000000-0000-4000-8000-0000000000aa")] = pkl;
    // Room for both, then room for one at a time: the other waits, and no object is read anew.
    for (const auto& [budget, etag] : {std::pair{std::uint64_t{64} << 20, "\"v1\""},
                                       std::pair{std::uint64_t{2} << 20, "\"v1\""}}) {
        ReuploadedObjects fresh;
        fresh.objects = store.objects;
        auto report = diagnostics::ValidationReport::make();
        const auto versions =
            validate_mxf_headers(remote, fresh, "media", "pkg", &listing, report, budget).versions;
        ASSERT_EQ(versions.size(), 2u) << budget;
        for (const auto& [id, version] : versions) {
            const auto* object = std::get_if<storage::ObjectVersion>(&version);
            ASSERT_NE(object, nullptr) << id;
            EXPECT_EQ(object->etag, etag) << id << " with a budget of " << budget;
            EXPECT_EQ(object->size, listing.at("pkg/dark" + id.substr(id.size() - 1) + ".mxf"));
        }
    }
}

// A copy of the small OP1a file with `sets` before its first set, counted in the header byte
// count.
Bytes with_sets_before_the_first(const Bytes& sets) {
    Bytes bytes = read_bytes(testdata("ffmpeg/op1a_j2k.mxf"));
    constexpr std::size_t kFirstSet = 2560;
    std::uint64_t count = 0;
    for (std::size_t i = 52; i < 60; ++i) count = count << 8 | bytes[i];
    count += sets.size();
    for (std::size_t i = 59; i >= 52; --i, count >>= 8) bytes[i] = static_cast<std::uint8_t>(count);
    bytes.insert(bytes.begin() + kFirstSet, sets.begin(), sets.end());
    return bytes;
}

// Each set an object keeps counts at what it costs beside its value bytes: beside a larger
// holder, an object of many small sets waits for room as one of a large set does, while sets
// that do not decode give their bytes back as they are dropped and need none. Waiting changes
// no finding.
TEST(S3HeaderPassBudget, EachKeptSetCountsAtWhatItCosts) {
    using namespace std::chrono_literals;
    constexpr std::uint64_t kBudget = 2 << 20;
    constexpr std::uint64_t kLarger = 64 << 20;
    constexpr std::size_t kSets = 16384;
    const auto sets_of = [](const std::function<Bytes(std::size_t)>& value) {
        // A private set class, which decodes through the primer.
        const Bytes key = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                           0x0e, 0x7f, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00};
        Bytes sets;
        for (std::size_t n = 0; n < kSets; ++n) {
            const Bytes v = value(n);
            sets.insert(sets.end(), key.begin(), key.end());
            sets.push_back(static_cast<std::uint8_t>(v.size()));
            sets.insert(sets.end(), v.begin(), v.end());
        }
        return sets;
    };
    struct Row {
        const char* name;
        Bytes sets;
        bool waits;
    };
    const Row rows[] = {
        {"empty sets", sets_of([](std::size_t) { return Bytes{}; }), true},
        {"sets of one InstanceUID", sets_of([](std::size_t n) {
             Bytes v = {0x3c, 0x0a, 0x00, 0x10};
             v.resize(20, 0x11);
             v[18] = static_cast<std::uint8_t>(n >> 8);
             v[19] = static_cast<std::uint8_t>(n);
             return v;
         }),
         true},
        // Tag 0 is not in the primer.
        {"sets that do not decode", sets_of([](std::size_t) {
             return Bytes{0, 0, 0, 1, 0};
         }),
         false},
    };
    const auto id = *types::ImfUuid::parse("00000000-0000-4000-8000-000000000001");
    const std::string key = "pkg/sets.mxf";
    const std::filesystem::path location("s3://media/" + key);
    for (const Row& row : rows) {
        ReuploadedObjects store;
        store.objects[key] = text_of(with_sets_before_the_first(row.sets));
        const auto alone = mxf_object_findings(id, store, key, location);
        HeaderSetBudget budget(kBudget);
        budget.reserve(0, kLarger);
        auto read = std::async(std::launch::async, [&] {
            return mxf_object_findings(id, store, key, location, {}, std::nullopt, &budget);
        });
        const auto waited = read.wait_for(row.waits ? 200ms : 60s) == std::future_status::timeout;
        EXPECT_EQ(waited, row.waits) << row.name;
        budget.release(kLarger, kLarger);
        const auto beside = read.get();
        ASSERT_FALSE(alone.findings.empty()) << row.name;
        EXPECT_EQ(lines(report_of(beside.findings)), lines(report_of(alone.findings))) << row.name;
    }
}

// A pass run in a child process, so that its peak resident memory is its own.
class ChildPass {
  public:
    explicit ChildPass(const std::function<diagnostics::ValidationReport()>& pass) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string text;
            for (const auto& line : testing::lines(pass())) text += line + "\n";
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
                if (n <= 0) _exit(2);
                done += static_cast<std::size_t>(n);
            }
            _exit(0);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    ChildPass(const ChildPass&) = delete;
    ChildPass& operator=(const ChildPass&) = delete;

    // Waits for the child: what it drew, one line per finding, and its peak in KiB.
    void finish() {
        ASSERT_GT(pid_, 0) << "the child could not be started";
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        close(out_);
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) != pid_ || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            return;
        }
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        peak_kib = usage.ru_maxrss;
    }

    std::vector<std::string> lines;
    long peak_kib = 0;

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Eight track files, each with one dark set far larger than the budget, read eight at a time
// from the store: the pass holds about what the folder's pass holds for one, since beside the
// object holding the most the others hold no more than the budget. Without the budget the
// store's pass would hold eight sets at once.
TEST(S3HeaderPassMemory, EightHugeHeaderSetsCostWhatOneDoes) {
    const AlarmGuard guard(300);
    constexpr std::uint64_t kDark = 127 << 20;
    const DarkSetPackage package(8, kDark);
    // Both at once: each child's peak is its own.
    ChildPass from_folder([&] { return package.from_folder(); });
    ChildPass from_store([&] { return package.from_store(); });
    from_folder.finish();
    from_store.finish();
    ASSERT_GE(from_folder.lines.size(), 8u);
    EXPECT_EQ(from_store.lines, from_folder.lines);
    // Each pass takes the whole set into memory once at least.
    EXPECT_GT(from_folder.peak_kib, static_cast<long>(kDark >> 10));
    EXPECT_LE(from_store.peak_kib, from_folder.peak_kib * 6 / 5)
        << "peak resident memory in KiB: from the folder " << from_folder.peak_kib
        << ", from the store " << from_store.peak_kib;
    RecordProperty("folder_peak_kib", std::to_string(from_folder.peak_kib));
    RecordProperty("store_peak_kib", std::to_string(from_store.peak_kib));
}

}  // namespace
}  // namespace pelvane::mxf_checks
