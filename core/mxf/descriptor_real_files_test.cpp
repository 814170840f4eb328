// The RegXML stage on the header metadata of every real track file of three public test suites
// (excerpts kept by the mxf module's tests). What each file draws was checked by hand against
// its fragment, as printed by pelvane-regxml.
#include <algorithm>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/mxf/header_pass.hpp"
#include "core/mxf/regxml_checks.hpp"
#include "core/mxf/test_support.hpp"
#include "mxf/byte_source.hpp"
#include "mxf/mxf_fragment.hpp"

namespace pelvane::mxf_checks {
namespace {

using namespace testing;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::filesystem::path kExcerpts =
    std::filesystem::path(PELVANE_SOURCE_DIR) / "mxf/testdata/regxml";

std::vector<std::string> stage_b(const std::filesystem::path& file) {
    std::vector<std::string> out;
    for (const auto& issue : check_regxml(file)) {
        out.push_back(std::string(diagnostics::to_string(issue.severity)) + " " + issue.code);
    }
    return out;
}

const std::vector<std::string> kGroupFields = {
    "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitle",
    "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitleVersion",
    "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioContentKind",
    "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioElementKind",
};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DescriptorChecksOnRealFiles, EachFileDrawsWhatItsFragmentShows) {
    const std::string language = "Warning ST2067-2:2016:5.3/RFC5646SpokenLanguageMissing";
    const std::string missing_channel = "Error ST2067-2:2016:5.3.6.2/MCAChannelIDMissing";
    const std::string layout = "Error ST2067-2:2016:5.3.4.2/ChannelAssignmentNotMCA";
    // Files not named here draw nothing: video, ISXD, the three IMSC timed-text files, WAVE
    // audio that conforms (MERIDIAN 5.1, PHDR, HT, the App #5 and Tears of Steel null-terminated
    // copies, regmxflib and escape-chars), all IAB and all twenty S-ADM files.
    const std::map<std::string, std::vector<std::string>> drawn = {
        // An early writer: no MCA labels at all.
        {"photon/IMFTrackFiles/TearsOfSteel_4k_Test_Master_Audio_002.mxf.hdr",
         {"Error ST2067-2:2016:5.3.6.2/ChannelLabelCountMismatch",
          "Error ST2067-2:2016:5.3.6.3/SoundFieldGroupLabelCount", missing_channel, missing_channel,
          language}},
        // 16-bit D-Cinema audio: its ChannelAssignment is the ST 429-2 D-Cinema application of
        // the MCA framework (04020210.03020000); the soundfield group names no title or kinds.
        {"photon/NMPC_6000ms_6Ch_ch_id.mxf.hdr",
         join({"Error ST2067-2:2016:5.3.2.3/QuantizationBitsNot24", layout}, kGroupFields)},
        {"photon/TestIMP/NYCbCrLT_3840x2160x23.98x10min/"
         "NYCbCrLT_3840x2160x2chx24bitx30.03sec.mxf.hdr",
         kGroupFields},
        // The stereo files name the soundfield group's label (03020220) as ChannelAssignment.
        {"photon/TestIMP/Netflix_Sony_Plugfest_2015/Netflix_Plugfest_Oct2015_ENG20.mxf.hdr",
         {layout}},
        {"photon/TestIMP/Netflix_Sony_Plugfest_2015/Netflix_Plugfest_Oct2015_LAS20.mxf.hdr",
         {layout}},
        // The 5.1 files name ST 429-2 channel configuration 1 (04020210.03010100), a D-Cinema
        // layout.
        {"photon/TestIMP/Netflix_Sony_Plugfest_2015/Netflix_Plugfest_Oct2015_ENG51.mxf.hdr",
         {layout}},
        {"photon/TestIMP/Netflix_Sony_Plugfest_2015/Netflix_Plugfest_Oct2015_LAS51.mxf.hdr",
         {layout}},
        {"regxmllib/mxf-files/audio1.mxf.hdr", join({language}, kGroupFields)},
        // Its channel labels carry no MCAChannelID.
        {"regxmllib/mxf-files/audio2.mxf.hdr", {missing_channel, missing_channel, language}},
        // Four WAVE tracks in one file under a multiple descriptor, whose ContainerFormat
        // (0x7f01, several wrappings) comes first; 16 labels and 4 groups.
        {"regxmllib/mxf-files/utf8_embedded_text.mxf.hdr",
         join({"Error ST2067-2:2016:5.3.6.2/ChannelLabelCountMismatch",
               "Error ST2067-2:2016:5.3.6.3/SoundFieldGroupLabelCount", layout,
               "Error ST2067-2:2016:5.3.3/AudioNotClipWrapped"},
              kGroupFields)},
    };

    std::size_t files = 0;
    std::size_t named = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kExcerpts)) {
        if (entry.path().extension() != ".hdr") continue;
        ++files;
        const std::string name = entry.path().lexically_relative(kExcerpts).generic_string();
        SCOPED_TRACE(name);
        const auto expected = drawn.find(name);
        if (expected == drawn.end()) {
            EXPECT_THAT(stage_b(entry.path()), IsEmpty());
        } else {
            ++named;
            EXPECT_THAT(stage_b(entry.path()), ElementsAreArray(expected->second));
        }
    }
    EXPECT_EQ(named, drawn.size());
    EXPECT_GE(files, 63u);
}

TEST(DescriptorChecksOnRealFiles, MessagesNameTheValuesFound) {
    const auto plugfest = kExcerpts /
                          "photon/TestIMP/Netflix_Sony_Plugfest_2015/"
                          "Netflix_Plugfest_Oct2015_ENG20.mxf.hdr";
    const auto findings = check_regxml(plugfest);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message,
              "MXF " + plugfest.string() +
                  " declares ChannelAssignment = "
                  "urn:smpte:ul:060e2b34.0401010d.03020220.01000000 — ST 2067-2 §5.3.4.2 "
                  "requires a SMPTE 428-12 MCA channel-layout UL.");

    const auto wrapped = check_regxml(kExcerpts / "regxmllib/mxf-files/utf8_embedded_text.mxf.hdr");
    ASSERT_GE(wrapped.size(), 4u);
    EXPECT_THAT(wrapped[0].message, HasSubstr("declares ChannelCount = 2 but carries 16 "));
    EXPECT_THAT(wrapped[3].message,
                HasSubstr("byte 15 = 0x01 — ST 2067-2 §5.3.3 / ST 382 §10 require Clip-Wrapped "
                          "(0x02). ContainerFormat = "
                          "urn:smpte:ul:060e2b34.04010103.0d010301.027f0100"));
}

// The descriptor's ContainerFormat item (local tag 3004, 16 bytes) in a track file's header.
std::size_t descriptor_container_format(const Bytes& bytes) {
    const Bytes item = {0x30, 0x04, 0x00, 0x10, 0x06, 0x0e, 0x2b, 0x34};
    const auto at = std::search(bytes.begin(), bytes.end(), item.begin(), item.end());
    EXPECT_NE(at, bytes.end());
    EXPECT_EQ(std::search(at + 1, bytes.end(), item.begin(), item.end()), bytes.end());
    return static_cast<std::size_t>(at - bytes.begin()) + 4;
}

// Where the WAVE descriptor's ChannelAssignment label holds its last eight bytes: the only
// label of the MCA channel-layout node (060e2b34.0401010?.04020210) in the header.
std::size_t channel_assignment_tail(const Bytes& bytes) {
    const Bytes head = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01};
    const Bytes node = {0x04, 0x02, 0x02, 0x10};
    std::vector<std::size_t> found;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), head.begin(), head.end())) != bytes.end(); ++at) {
        const auto offset = static_cast<std::size_t>(at - bytes.begin());
        if (offset + 16 <= bytes.size() &&
            std::equal(node.begin(), node.end(), bytes.begin() + offset + 8)) {
            found.push_back(offset + 12);
        }
    }
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? 0 : found.front();
}

TEST(DescriptorChecksOnRealFiles, ChannelAssignmentLabelsOnPatchedHeaders) {
    const std::string layout = "Error ST2067-2:2016:5.3.4.2/ChannelAssignmentNotMCA";
    const std::string meridian =
        "photon/TestIMP/MERIDIAN_Netflix_Photon_161006/"
        "MERIDIAN_Netflix_Photon_161006_ENG-51_00.mxf.hdr";
    const std::string plugfest =
        "photon/TestIMP/Netflix_Sony_Plugfest_2015/Netflix_Plugfest_Oct2015_ENG51.mxf.hdr";
    struct PatchCase {
        const std::string& file;
        Bytes original;
        Bytes patched;  // the label's last four bytes
        std::string label;
        std::vector<std::string> drawn;
    };
    const PatchCase cases[] = {
        {meridian,
         {0x04, 0x01, 0x00, 0x00},
         {0x03, 0x01, 0x01, 0x00},
         "urn:smpte:ul:060e2b34.0401010d.04020210.03010100",
         {layout}},
        {meridian,
         {0x04, 0x01, 0x00, 0x00},
         {0x03, 0x01, 0x02, 0x00},
         "urn:smpte:ul:060e2b34.0401010d.04020210.03010200",
         {layout}},
        {meridian,
         {0x04, 0x01, 0x00, 0x00},
         {0x03, 0x02, 0x00, 0x00},
         "urn:smpte:ul:060e2b34.0401010d.04020210.03020000",
         {layout}},
        {plugfest,
         {0x03, 0x01, 0x01, 0x00},
         {0x04, 0x01, 0x00, 0x00},
         "urn:smpte:ul:060e2b34.0401010b.04020210.04010000",
         {}},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes bytes = read_bytes(kExcerpts / c.file);
        const std::size_t tail = channel_assignment_tail(bytes);
        ASSERT_TRUE(std::equal(c.original.begin(), c.original.end(), bytes.begin() + tail));
        std::copy(c.patched.begin(), c.patched.end(), bytes.begin() + tail);
        const auto path = dir.write("audio.mxf.hdr", bytes);
        EXPECT_THAT(stage_b(path), ElementsAreArray(c.drawn));
        for (const auto& finding : check_regxml(path)) {
            EXPECT_EQ(finding.message, "MXF " + path.string() +
                                           " declares ChannelAssignment = " + c.label +
                                           " — ST 2067-2 §5.3.4.2 requires a SMPTE 428-12 MCA "
                                           "channel-layout UL.");
        }
    }
}

TEST(DescriptorChecksOnRealFiles, TimedTextMappingKindEndToEnd) {
    const Bytes original = read_bytes(
        testdata("photon/TimedTextImageAndTextProfile/Plugfest_IMSC_text_IMP1_01_en_tt.mxf"));
    const std::size_t label = descriptor_container_format(original);
    ASSERT_EQ(original[label + 13], 0x13);
    Bytes patched = original;
    patched[label + 13] = 0x06;

    const auto asset = *types::ImfUuid::parse("6c7e9e3a-1b1f-4f0e-8a55-2f1c0c3e4d5a");
    ScratchDir dir;
    const auto codes_of = [&](const Bytes& bytes) {
        const auto path = dir.write("tt.mxf", bytes);
        auto report = diagnostics::ValidationReport::make();
        validate_mxf_file(asset, path, report);
        return report;
    };
    const auto clean = codes_of(original);
    EXPECT_THAT(clean.errors, IsEmpty());

    const auto report = codes_of(patched);
    ASSERT_EQ(report.errors.size(), 1u);
    const auto& finding = report.errors[0];
    EXPECT_EQ(finding.code, "ST2067-2:2016:5.4/TimedTextMappingKindNot0x13");
    EXPECT_EQ(finding.category.kind, diagnostics::Category::Kind::Container);
    EXPECT_EQ(finding.context.at("asset_uuid"), "6c7e9e3a-1b1f-4f0e-8a55-2f1c0c3e4d5a");
    EXPECT_EQ(finding.message,
              "MXF " + (dir.path() / "tt.mxf").string() +
                  " timed-text ContainerFormat UL byte 14 = 0x06 — ST 429-5 §7 requires Mapping "
                  "Kind = 0x13 for IMSC. ContainerFormat = "
                  "urn:smpte:ul:060e2b34.0401010a.0d010301.02060101");
    // Stage A and C read the partition pack, whose own container label was left as it was.
    EXPECT_EQ(codes(report).size(), codes(clean).size() + 1);
}

// A source that counts what its readers hold, as the S3 pass's budget does.
class CountingSource final : public mxf::ByteSource {
  public:
    explicit CountingSource(mxf::FileSource file) : file_(std::move(file)) {}
    std::uint64_t size() const override { return file_.size(); }
    std::expected<std::size_t, mxf::IoError> read_at(std::uint64_t offset,
                                                     std::span<std::uint8_t> out) override {
        return file_.read_at(offset, out);
    }
    std::expected<void, mxf::IoError> hold(std::uint64_t bytes) override {
        held += bytes;
        peak = std::max(peak, held);
        return {};
    }
    void release(std::uint64_t bytes) override { held -= bytes; }

    std::uint64_t held = 0;
    std::uint64_t peak = 0;

  private:
    mxf::FileSource file_;
};

// The RegXML text is held from the file's source beside the header metadata it is made of, so
// that files read side by side are bound together by it too; all of it goes back at the end.
TEST(DescriptorChecksOnRealFiles, TheRegXmlTextIsHeldFromTheSourceAndGivenBack) {
    const auto path = kExcerpts / "regxmllib/mxf-files/utf8_embedded_text.mxf.hdr";
    auto file = mxf::FileSource::open(path);
    ASSERT_TRUE(file);
    CountingSource source(std::move(*file));
    const auto fragment = mxf::mxf_file_to_regxml(path, {});
    ASSERT_TRUE(fragment);
    const auto findings = check_regxml(TrackFile{path, &source});
    EXPECT_EQ(findings, check_regxml(path));
    EXPECT_EQ(source.held, 0u);
    // At least the text itself, at its first step of a MiB, was held beside the header's values.
    EXPECT_GE(source.peak, std::max<std::uint64_t>(fragment->size(), 1u << 20));
}

}  // namespace
}  // namespace pelvane::mxf_checks
