// The header pass over stored objects, against an in-memory store: real track files read in
// windows draw the findings their local copies draw, a read that fails draws what an unopenable
// file draws with the store's reason, and a package's findings keep the local order while
// several objects are read at once.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/mxf/header_pass.hpp"
#include "core/mxf/test_support.hpp"
#include "core/storage/range_digest.hpp"

namespace pelvane::mxf_checks {
namespace {
// A scope of its own: neighbouring test files, compiled in the same unit, use the same names.
namespace object_header_pass {

using namespace testing;
using storage::ObjectRange;
using storage::ObjectReadFailure;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const types::ImfUuid kAssetId = *types::ImfUuid::parse("4f3c2a10-6b8e-4d7a-9c21-5e0f1a2b3c4d");

// What one read of a key does instead of answering: the read it happens at (0 is the first).
struct Fault {
    enum class Kind { Unreadable, Missing, Changed, OtherEtag, OtherSize, Short, Untagged };
    int at_read = 0;
    Kind kind = Kind::Unreadable;
};

// Objects in memory. Every read after an object's first must ask for the entity tag the first
// answer had; a read that does not is counted in `unmatched_reads`.
class MemoryObjects final : public storage::ObjectSource {
  public:
    std::map<std::string, std::string> objects;
    std::map<std::string, Fault> faults;
    // Reads wait until this many have been in flight at once (or a moment has passed), so that
    // a test sees whether reads overlap without depending on timing for its verdict.
    int gate = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable std::map<std::string, int> reads;
    mutable int in_flight = 0;
    mutable int most_in_flight = 0;
    mutable std::uint64_t longest_read = 0;
    mutable int unmatched_reads = 0;

    std::expected<ObjectRange, ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match,
        const std::optional<storage::ListedSize>&) const override {
        std::unique_lock lock(mutex);
        ++in_flight;
        most_in_flight = std::max(most_in_flight, in_flight);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return most_in_flight >= gate; });
        --in_flight;

        const int index = reads[key]++;
        longest_read = std::max(longest_read, length);
        const std::string etag = "\"" + key + "\"";
        if ((index == 0) != !if_match || (if_match && *if_match != etag)) ++unmatched_reads;
        const auto object = objects.find(key);
        if (object == objects.end())
            return std::unexpected(ObjectReadFailure{ObjectReadFailure::Kind::Missing, "gone"});
        const std::string& bytes = object->second;
        ObjectRange range;
        range.object_size = bytes.size();
        range.etag = etag;
        if (offset < bytes.size()) range.bytes = bytes.substr(offset, length);

        const auto fault = faults.find(key);
        if (fault == faults.end() || fault->second.at_read != index) return range;
        switch (fault->second.kind) {
            case Fault::Kind::Unreadable:
                return std::unexpected(ObjectReadFailure{
                    ObjectReadFailure::Kind::Unreadable,
                    "S3 read failed: timed out: fewer than 1024 bytes a second for 30 s"});
            case Fault::Kind::Missing:
                return std::unexpected(ObjectReadFailure{ObjectReadFailure::Kind::Missing,
                                                         "the object does not exist"});
            case Fault::Kind::Changed:
                return std::unexpected(ObjectReadFailure{
                    ObjectReadFailure::Kind::Changed, "the object's entity tag no longer matches"});
            case Fault::Kind::OtherEtag:
                range.etag = "\"another\"";
                break;
            case Fault::Kind::OtherSize:
                range.object_size += 1;
                break;
            case Fault::Kind::Short:
                range.bytes.resize(range.bytes.size() / 2);
                break;
            case Fault::Kind::Untagged:
                range.etag.clear();
                break;
        }
        return range;
    }
};

const std::vector<std::filesystem::path> kRealFiles = {
    testdata("photon/TimedTextImageAndTextProfile/AUDIO_bc1a3912-a90a-41b2-b16c-0915a2a1e088.mxf"),
    testdata("photon/TimedTextImageAndTextProfile/Image-IMP1_01_tt.mxf"),
    testdata("photon/TimedTextImageAndTextProfile/Plugfest_IMSC_text_IMP1_01_en_tt.mxf"),
    testdata("photon/headers/CHIMERA_NETFLIX_2398.mxf.hdr"),
    testdata("photon/headers/NMPC_6000ms_6Ch_ch_id.mxf.hdr"),
    testdata("ffmpeg/op1a_j2k.mxf"),
    std::filesystem::path(PELVANE_SOURCE_DIR) /
        "mxf/testdata/regxml/photon/IMFTrackFiles/TearsOfSteel_4k_Test_Master_Audio_002.mxf.hdr",
};

TEST(ObjectHeaderPass, RealTrackFilesDrawTheirLocalFindingsInAnyWindowSize) {
    struct Windows {
        ObjectWindows windows;
        bool one_read;  // every file here fits the window
    };
    const Windows sizes[] = {
        {ObjectWindows{}, true}, {ObjectWindows{1024, 3}, false}, {ObjectWindows{4096, 2}, false}};
    std::size_t audio_findings = 0;
    for (const auto& file : kRealFiles) {
        auto local = diagnostics::ValidationReport::make();
        validate_mxf_file(kAssetId, file, local);
        audio_findings += local.errors.size() + local.warnings.size();
        const std::filesystem::path location = "s3://media/pkg/" + file.filename().string();
        const auto expected = moved_report(local, {{file, location}});
        for (const auto& size : sizes) {
            MemoryObjects store;
            store.objects["pkg/" + file.filename().string()] = text_of(read_bytes(file));
            auto read = mxf_object_findings(kAssetId, store, "pkg/" + file.filename().string(),
                                            location, size.windows);
            const auto window = size.windows.window_size;
            const auto report = report_of(std::move(read.findings));
            EXPECT_EQ(lines(report), lines(expected)) << file << " " << window;
            EXPECT_TRUE(same_findings(report, expected)) << file << " " << window;
            EXPECT_EQ(store.unmatched_reads, 0) << file << " " << window;
            // Every range the readers took is kept with the digest of the object's bytes there.
            EXPECT_FALSE(read.ranges.empty()) << file;
            const std::string bytes = text_of(read_bytes(file));
            for (const auto& range : read.ranges) {
                ASSERT_LE(range.offset + range.length, bytes.size()) << file;
                storage::RangeRecorder again;
                again.add(range.offset, bytes.data() + range.offset, range.length);
                EXPECT_EQ(again.finish(), storage::RangeDigests{range}) << file << " " << window;
            }
            // Memory stays within the windows kept: no read asks for more than one.
            EXPECT_LE(store.longest_read, window) << file;
            // The run-in scan alone takes every window of its 65,552 bytes.
            const auto scanned = std::min<std::uint64_t>(std::filesystem::file_size(file), 65552);
            const auto spanned = (scanned + window - 1) / window;
            EXPECT_GE(read.requests, spanned) << file << " " << window;
            if (size.one_read) {
                EXPECT_EQ(read.requests, 1u) << file;
            }
        }
    }
    // The set holds files with findings, not only clean ones: five of Tears of Steel's audio, six
    // of NMPC's (its D-Cinema channel assignment among them) and ffmpeg's OP1a qualifier.
    EXPECT_EQ(audio_findings, 12u);
}

TEST(ObjectHeaderPass, AFailedReadDrawsWhatAnUnopenableFileDrawsWithTheReason) {
    const std::filesystem::path file = testdata("photon/headers/CHIMERA_NETFLIX_2398.mxf.hdr");
    const std::string key = "pkg/track.mxf";
    const std::filesystem::path location = "s3://media/pkg/track.mxf";
    const std::string changed =
        "the object changed during the read (its entity tag no longer matches)";
    struct Case {
        Fault fault;
        std::string reason;
        int failing_read = -1;  // the read that fails, when not the fault's own
    };
    const Case cases[] = {
        {{0, Fault::Kind::Unreadable},
         "S3 read failed: timed out: fewer than 1024 bytes a second for 30 s"},
        {{0, Fault::Kind::Missing}, "the object does not exist"},
        {{0, Fault::Kind::Short}, "the object's first part arrived incomplete"},
        {{2, Fault::Kind::Unreadable},
         "S3 read failed: timed out: fewer than 1024 bytes a second for 30 s"},
        {{1, Fault::Kind::Changed}, changed},
        {{3, Fault::Kind::OtherEtag}, changed},
        {{1, Fault::Kind::OtherSize}, changed},
        {{2, Fault::Kind::Missing}, "the object was deleted during the read"},
        {{1, Fault::Kind::Short}, "a part of the object arrived incomplete"},
        // A tag that comes or goes between windows is another version too.
        {{0, Fault::Kind::Untagged}, changed, 1},
        {{2, Fault::Kind::Untagged}, changed},
    };
    for (const auto& c : cases) {
        MemoryObjects store;
        store.objects[key] = text_of(read_bytes(file));
        store.faults[key] = c.fault;
        auto read = mxf_object_findings(kAssetId, store, key, location, ObjectWindows{1024, 3});
        const auto report = report_of(std::move(read.findings));
        const std::string row = c.reason + " at read " + std::to_string(c.fault.at_read);
        EXPECT_THAT(codes(report), ElementsAre("Critical PELVANE:Mxf/OpenFailed",
                                               "Warning PELVANE:Mxf/RegXmlConversionFailed",
                                               "Warning ST377-1:2011:5/ParseError"))
            << row;
        ASSERT_EQ(report.critical.size(), 1u) << row;
        ASSERT_EQ(report.warnings.size(), 2u) << row;
        EXPECT_EQ(report.critical[0].message,
                  "Could not open MXF file s3://media/pkg/track.mxf: " + c.reason);
        EXPECT_EQ(report.warnings[0].message,
                  "Could not convert MXF header metadata of s3://media/pkg/track.mxf to RegXML: "
                  "I/O error: " +
                      c.reason);
        EXPECT_EQ(report.warnings[1].message,
                  "Could not parse MXF header of 'track.mxf': IO error: " + c.reason);
        for (const auto* issue : all_findings(report)) {
            EXPECT_EQ(issue->location.file, location) << row;
            EXPECT_EQ(issue->context.at("asset_uuid"), types::to_string(kAssetId)) << row;
        }
        // Nothing more is asked of the store once a read failed.
        const int failing = c.failing_read < 0 ? c.fault.at_read : c.failing_read;
        EXPECT_EQ(read.requests, static_cast<std::size_t>(failing) + 1) << row;
        EXPECT_EQ(store.reads[key], failing + 1) << row;
    }
}

TEST(ObjectHeaderPass, APackageKeepsTheLocalOrderWhileObjectsAreReadAtOnce) {
    const Bytes clean = read_bytes(testdata("ffmpeg/op1a_j2k.mxf"));
    const Bytes audio = read_bytes(kRealFiles[4]);
    ScratchDir dir;
    const auto id = [](int n) {
        return *types::ImfUuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n));
    };
    const auto mxf_type = assetmap::classify_mime_type("application/mxf");
    package::Package local;
    local.root_path = dir.path();
    package::Package remote;
    assetmap::PackingList first_pkl;
    assetmap::PackingList second_pkl;
    MemoryObjects store;
    package::ObjectListing listing;
    std::map<std::filesystem::path, std::filesystem::path> names;
    const auto add = [&](assetmap::PackingList& pkl, int n, const std::string& chunk,
                         const Bytes* bytes, bool on_both) {
        assetmap::PklAsset asset;
        asset.id = id(n);
        asset.mime_type = mxf_type;
        pkl.asset_list.assets.push_back(asset);
        remote.asset_paths[asset.id] = chunk;
        if (!on_both) return;
        const auto path = dir.write(chunk, *bytes);
        local.asset_paths[asset.id] = path;
        store.objects["in/pkg/" + chunk] = text_of(*bytes);
        listing["in/pkg/" + chunk] = bytes->size();
        names[path] = "s3://media/in/pkg/" + chunk;
    };
    // Findings of every stage, alternating between files so an order mix-up shows.
    Bytes open_status = clean;
    open_status[14] = 0x01;
    Bytes cut = clean;
    cut.resize(60);
    const Bytes* kinds[] = {&clean, &audio, &open_status, &cut};
    for (int n = 1; n <= 20; ++n) {
        add(n % 2 ? first_pkl : second_pkl, n, fmt::format("track{:02}.mxf", n), kinds[n % 4],
            true);
    }
    add(first_pkl, 21, "../outside.mxf", &clean, false);  // leaves the folder: the manifest's
    add(first_pkl, 22, "unlisted.mxf", &clean, false);    // not listed: the manifest's
    store.objects["in/pkg/unlisted.mxf"] = text_of(clean);
    first_pkl.asset_list.assets.push_back(first_pkl.asset_list.assets.front());  // read once
    local.packing_lists[id(100)] = first_pkl;
    local.packing_lists[id(101)] = second_pkl;
    remote.packing_lists = local.packing_lists;

    auto expected = diagnostics::ValidationReport::make();
    validate_mxf_headers(local, expected);
    ASSERT_GE(all_findings(expected).size(), 60u);

    store.gate = 2;
    auto report = diagnostics::ValidationReport::make();
    validate_mxf_headers(remote, store, "media", "in/pkg", &listing, report);
    const auto moved_expected = moved_report(expected, names);
    EXPECT_EQ(lines(report), lines(moved_expected));
    EXPECT_TRUE(same_findings(report, moved_expected));
    EXPECT_LE(store.most_in_flight, static_cast<int>(kParallelObjects));
    EXPECT_GE(store.most_in_flight, 2);
    EXPECT_EQ(store.reads.count("in/pkg/unlisted.mxf"), 0u);
    EXPECT_EQ(store.reads.size(), 20u);
    for (const auto& [key, count] : store.reads) EXPECT_EQ(count, 1) << key;

    // Without a listing, every object that the folder would hold is read.
    MemoryObjects unlisted;
    unlisted.objects = store.objects;
    auto all = diagnostics::ValidationReport::make();
    validate_mxf_headers(remote, unlisted, "media", "in/pkg", nullptr, all);
    EXPECT_EQ(unlisted.reads.size(), 21u);
    EXPECT_EQ(unlisted.reads.count("in/pkg/unlisted.mxf"), 1u);

    auto none = diagnostics::ValidationReport::make();
    validate_mxf_headers(package::Package{}, store, "media", "in/pkg", &listing, none);
    EXPECT_THAT(codes(none), IsEmpty());
}

}  // namespace object_header_pass
}  // namespace
}  // namespace pelvane::mxf_checks
