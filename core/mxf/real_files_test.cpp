// Real track files: the partition facts and the header metadata read here against values taken
// once by an independent KLV walk (a short script over the bytes, not this reader), and the
// findings each file draws.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/mxf/header_partition.hpp"
#include "core/mxf/header_pass.hpp"
#include "core/mxf/test_support.hpp"
#include "mxf/header_metadata.hpp"

namespace pelvane::mxf_checks {
namespace {
// A scope of its own: neighbouring test files, compiled in the same unit, use the same names.
namespace real_files {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const types::ImfUuid kAssetId = *types::ImfUuid::parse("11111111-2222-4333-8444-555555555555");

struct RealFile {
    const char* path;
    std::uint64_t header_byte_count;
    const char* operational_pattern;
    std::size_t essence_containers;
    std::size_t sets;  // local sets from the primer to the end of HeaderByteCount
    std::vector<std::string> codes;
};

const std::string kEc = "Info PELVANE:Mxf/EssenceContainersDetected";
const std::string kNotOp1a = "Error ST2067-2:2016:5.2/OperationalPatternNotOP1A";

const RealFile kRealFiles[] = {
    {"photon/TimedTextImageAndTextProfile/AUDIO_bc1a3912-a90a-41b2-b16c-0915a2a1e088.mxf",
     262020,
     "060e2b34.04010101.0d010201.01010100",
     1,
     22,
     {kEc}},
    {"photon/TimedTextImageAndTextProfile/Image-IMP1_01_tt.mxf",
     16716,
     "060e2b34.04010101.0d010201.01010100",
     1,
     23,
     {kEc}},
    {"photon/TimedTextImageAndTextProfile/Plugfest_IMSC_text_IMP1_01_en_tt.mxf",
     16260,
     "060e2b34.04010101.0d010201.01010100",
     1,
     19,
     {kEc}},
    {"photon/headers/CHIMERA_NETFLIX_2398.mxf.hdr",
     12687,
     "060e2b34.04010101.0d010201.01010100",
     1,
     20,
     {kEc}},
    // 16-bit D-Cinema audio (its ChannelAssignment is the ST 429-2 D-Cinema application of the
    // MCA framework) whose soundfield group names no title or kinds.
    {"photon/headers/NMPC_6000ms_6Ch_ch_id.mxf.hdr",
     16244,
     "060e2b34.04010101.0d010201.01010100",
     2,
     26,
     {"Error ST2067-2:2016:5.3.2.3/QuantizationBitsNot24",
      "Error ST2067-2:2016:5.3.4.2/ChannelAssignmentNotMCA",
      "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitle",
      "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitleVersion",
      "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioContentKind",
      "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioElementKind", kEc}},
    {"regmxflib/iab.mxf", 16260, "060e2b34.04010101.0d010201.01010100", 1, 14, {kEc}},
    // OP-Atom (and register version 2): both stages refuse it.
    {"regxmllib/class14.mxf",
     16244,
     "060e2b34.04010102.0d010201.10000000",
     2,
     20,
     {kNotOp1a, "Error ST377-1:2011:7/OP1a", kEc}},
    // OP1a with qualifier 0x09: only the partition check compares byte 14. Four WAVE tracks
    // under a multiple descriptor draw the audio checks.
    {"regxmllib/utf8_embedded_text.mxf",
     29233,
     "060e2b34.04010101.0d010201.01010900",
     3,
     78,
     {kNotOp1a, "Error ST2067-2:2016:5.3.6.2/ChannelLabelCountMismatch",
      "Error ST2067-2:2016:5.3.6.3/SoundFieldGroupLabelCount",
      "Error ST2067-2:2016:5.3.4.2/ChannelAssignmentNotMCA",
      "Error ST2067-2:2016:5.3.3/AudioNotClipWrapped",
      "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitle",
      "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitleVersion",
      "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioContentKind",
      "Warning ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioElementKind", kEc}},
    {"regxmllib/video2.mxf", 12546, "060e2b34.04010101.0d010201.01010100", 1, 20, {kEc}},
    {"ffmpeg/op1a_j2k.mxf", 4608, "060e2b34.04010101.0d010201.01010900", 1, 19, {kNotOp1a, kEc}},
};

TEST(RealTrackFiles, HeaderMetadataMatchesAnIndependentWalk) {
    for (const auto& file : kRealFiles) {
        auto metadata = mxf::read_header_metadata(testdata(file.path));
        ASSERT_TRUE(metadata) << file.path << ": " << metadata.error().message();
        EXPECT_EQ(metadata->partition.kind, mxf::PartitionKind::Header) << file.path;
        EXPECT_EQ(metadata->partition.status, mxf::PartitionStatus::ClosedComplete) << file.path;
        EXPECT_EQ(metadata->partition.header_byte_count, file.header_byte_count) << file.path;
        EXPECT_EQ(metadata->partition.operational_pattern.to_dotted_hex(), file.operational_pattern)
            << file.path;
        EXPECT_EQ(metadata->partition.essence_containers.size(), file.essence_containers)
            << file.path;
        EXPECT_EQ(metadata->sets.size(), file.sets) << file.path;
        // Every set of these files carries a distinct InstanceUID; the Preface comes first.
        EXPECT_EQ(metadata->instances.size(), file.sets) << file.path;
        EXPECT_EQ(metadata->root_index, 0u) << file.path;
    }
}

TEST(RealTrackFiles, FindingsOfThePass) {
    for (const auto& file : kRealFiles) {
        auto report = diagnostics::ValidationReport::make();
        validate_mxf_file(kAssetId, testdata(file.path), report);
        EXPECT_THAT(codes(report), ElementsAreArray(file.codes)) << file.path;
        ASSERT_FALSE(report.info.empty());
        EXPECT_THAT(report.info.back().message,
                    ::testing::HasSubstr(fmt::format("declares {} essence container UL(s)",
                                                     file.essence_containers)));
        auto strict = parse_header_partition(testdata(file.path));
        ASSERT_TRUE(strict) << file.path;
        EXPECT_EQ(strict->operational_pattern,
                  std::string("urn:smpte:ul:") + file.operational_pattern);
        EXPECT_EQ(strict->essence_containers.size(), file.essence_containers) << file.path;
    }
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(RealTrackFiles, APhotonPackage) {
    const auto root = testdata("photon/TimedTextImageAndTextProfile");
    package::XmlFiles files;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.path().extension() == ".xml")
            files[entry.path().string()] = read_text(entry.path());
    }
    auto model = package::Package::parse(std::move(files));
    ASSERT_TRUE(model);
    // The video track file is not in the package: the file manifest reports it.
    std::set<std::string, std::less<>> reported;
    for (const auto& [id, path] : model->asset_paths) {
        if (!std::filesystem::exists(path)) reported.insert(types::to_string(id));
    }
    auto report = diagnostics::ValidationReport::make();
    validate_mxf_headers(*model, report, &reported);
    ASSERT_THAT(codes(report), ElementsAre(kEc, kEc, kEc));
    std::vector<std::string> named;
    for (const auto& issue : report.info) {
        named.push_back(issue.location.file->filename().string() + " " +
                        issue.context.at("asset_uuid"));
    }
    // The PKL's document order; its first asset, the video track file, is not in the package
    // and draws nothing here (the file manifest reports it).
    EXPECT_THAT(named, ElementsAre("AUDIO_bc1a3912-a90a-41b2-b16c-0915a2a1e088.mxf "
                                   "bc1a3912-a90a-41b2-b16c-0915a2a1e088",
                                   "Plugfest_IMSC_text_IMP1_01_en_tt.mxf "
                                   "e87f8de9-fb88-42fc-b19b-1a088ef1609c",
                                   "Image-IMP1_01_tt.mxf 0a5b9152-4030-46ce-93f3-1208ff1dbdc7"));
}

// Bytes this process has had from read(2) and pread(2) so far.
std::uint64_t bytes_read_by_process() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

TEST(RealTrackFiles, ALargeFileCostsItsHeaderOnly) {
    // A real header partition at the front of a sparse 4 GiB file: the pass and the header
    // metadata reader take the run-in window and the header, never the rest.
    const auto header = read_bytes(testdata("photon/headers/CHIMERA_NETFLIX_2398.mxf.hdr"));
    ScratchDir dir;
    const auto path = dir.write("large.mxf", header);
    std::filesystem::resize_file(path, std::uint64_t{4} << 30);

    const std::uint64_t before = bytes_read_by_process();
    auto report = diagnostics::ValidationReport::make();
    validate_mxf_file(kAssetId, path, report);
    auto metadata = mxf::read_header_metadata(path);
    const std::uint64_t read = bytes_read_by_process() - before;

    EXPECT_THAT(codes(report), ElementsAre(kEc));
    ASSERT_TRUE(metadata) << metadata.error().message();
    EXPECT_EQ(metadata->sets.size(), 20u);
    // Per reading at most the 65,552-byte scan window plus one buffer, or the header itself;
    // the three stages read the file once each, and the reader above once more.
    const std::uint64_t per_open = std::max<std::uint64_t>(header.size(), 65552) + 8192;
    EXPECT_LE(read, 4 * per_open) << "bytes read: " << read;
    EXPECT_GT(read, 0u);
}

}  // namespace real_files
}  // namespace
}  // namespace pelvane::mxf_checks
