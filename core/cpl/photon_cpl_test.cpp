// The public photon CPLs (ST 2067-3:2013 and 2016): every one reads or fails for a reason its
// text shows, and a dozen carry values checked against the files.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include "core/cpl/value_types.hpp"

#include <gtest/gtest.h>

#include "core/cpl/cpl_json.hpp"
#include "core/cpl/reader.hpp"

namespace pelvane::cpl {
namespace {

// PELVANE_SOURCE_DIR must come from the build, because the fixtures live in the source tree.
const std::filesystem::path kPhotonDir =
    std::filesystem::path(PELVANE_SOURCE_DIR) / "core/cpl/testdata/photon";

// Reads in binary so the bytes reach the reader unchanged. A missing file gives an empty string
// and no exception, because streams do not throw by default.
std::string read_photon_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Resource totals per sequence kind. Equality and the stream operator let EXPECT_EQ compare the
// totals and print them when they differ.
struct Counts {
    std::size_t marker = 0, main_image = 0, main_audio = 0, subtitles = 0, iab = 0, isxd = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
        return out << "marker=" << c.marker << " image=" << c.main_image
                   << " audio=" << c.main_audio << " subtitles=" << c.subtitles << " iab=" << c.iab
                   << " isxd=" << c.isxd;
    }
};

// Resources per sequence kind over all segments.
Counts resource_counts(const CompositionPlaylist& cpl) {
    Counts counts;
    // A generic lambda, so one helper serves all six sequence vectors whatever their element type.
    auto add = [](std::size_t& total, const auto& sequences) {
        for (const auto& sequence : sequences) total += sequence.resource_list.resource.size();
    };
    // The totals are summed over every segment, so they do not tell which segment a resource is
    // in.
    for (const Segment& segment : cpl.segment_list.segment) {
        const SequenceList& list = segment.sequence_list;
        add(counts.marker, list.marker_sequence);
        add(counts.main_image, list.main_image_sequence);
        add(counts.main_audio, list.main_audio_sequence);
        add(counts.subtitles, list.subtitles_sequence);
        add(counts.iab, list.iab_sequence);
        add(counts.isxd, list.isxd_sequence);
    }
    return counts;
}

// One expected row per file. Counts members default to zero, so each row names only the kinds that
// are present.
struct PhotonCplCase {
    std::string_view path;
    std::string_view ns;
    std::string_view id;
    std::string_view title;
    std::string_view kind;
    EditRate edit_rate;
    std::size_t segments;
    Counts resources;
    std::size_t descriptors;  // 0: no EssenceDescriptorList
};

// Compares each file's header values, segment count, resources per kind and descriptor count with
// values read by hand from the files.
TEST(PhotonCpls, ValuesMatchTheFiles) {
    const PhotonCplCase cases[] = {
        {"CPL_70176947-ea8e-41f9-b2cf-ae58ec8bdb78.xml",
         "Imf2013",
         "70176947-ea8e-41f9-b2cf-ae58ec8bdb78",
         "Breaking Bad Episond 207",
         "Episode",
         {24000, 1001},
         1,
         {.main_image = 1, .main_audio = 1},
         0},
        {"TestIMP/NYCbCrLT_3840x2160x23.98x10min/CPL_a453b63a-cf4d-454a-8c34-141f560c0100.xml",
         "Imf2013",
         "a453b63a-cf4d-454a-8c34-141f560c0100",
         "NYCbCrLT_3820x2160x23.98",
         "unknown",
         {24000, 1001},
         1,
         {.main_image = 1, .main_audio = 1},
         0},
        {"TestIMP/MERIDIAN_Netflix_Photon_161006/CPL_0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85.xml",
         "Imf2013",
         "0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85",
         "MERIDIAN",
         "Test",
         {60000, 1001},
         1,
         {.marker = 1, .main_image = 1, .main_audio = 1},
         2},
        {"TestIMP/IAB/CompleteIMP/CPL_e0265fda-cb35-4e35-a4e4-4f44d82d2a52.xml",
         "Imf2016",
         "e0265fda-cb35-4e35-a4e4-4f44d82d2a52",
         "Meridian IAB test for Photon",
         "unknown",
         {24000, 1001},
         1,
         {.main_image = 1, .main_audio = 1, .iab = 1},
         3},
        {"TestIMP/ISXD/CompleteIMP3/CPL_cbbadf7d-5378-4680-8643-d1fdcfde1588.xml",
         "Imf2016",
         "cbbadf7d-5378-4680-8643-d1fdcfde1588",
         "Untitled Project 18",
         "Advertisement",
         {24000, 1001},
         1,
         {.main_image = 1, .main_audio = 2, .isxd = 1},
         4},
        {"TestIMP/Application2E2021/CPL_b2e1ace2-9c7d-4c12-b2f7-24bde303869e.xml",
         "Imf2016",
         "b2e1ace2-9c7d-4c12-b2f7-24bde303869e",
         "smpte-bumper-dark-hd-2020-pq-ht",
         "Advertisement",
         {30, 1},
         1,
         {.main_image = 1},
         1},
        {"TestIMP/Application5/PhotonApp5Test/CPL_cfad00b4-77b5-4d06-bd9d-48bc21c8fc0e.xml",
         "Imf2016",
         "cfad00b4-77b5-4d06-bd9d-48bc21c8fc0e",
         "Photon App5 test",
         "Test",
         {24000, 1001},
         1,
         {.main_image = 2, .main_audio = 1},
         3},
        {"TestIMP/TimedTextImageAndTextProfile/CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml",
         "Imf2016",
         "ab38ef76-30fa-4b18-91d2-1ef95e206b46",
         "Untitled Project",
         "Advertisement",
         {24000, 1001},
         1,
         {.main_image = 1, .main_audio = 1, .subtitles = 2},
         4},
        {"TestIMP/Netflix_Sony_Plugfest_2015/"
         "CPL_BLACKL_202_HD_REC709_178_LAS_8fad47bb-ab01-4f0d-a08c-d1e6c6cb62b4.xml",
         "Imf2013",
         "8fad47bb-ab01-4f0d-a08c-d1e6c6cb62b4",
         "BLACKL_202_HD_REC709_178_LAS",
         "Episode",
         {24000, 1001},
         1,
         {.marker = 1, .main_image = 7, .main_audio = 2},
         7},
        {"TestIMP/PHDR/CPL_3aa56098-7709-4673-9266-7f0c70ba10d8.xml",
         "Imf2016",
         "3aa56098-7709-4673-9266-7f0c70ba10d8",
         "Untitled Project",
         "Advertisement",
         {24000, 1001},
         1,
         {.main_image = 1, .main_audio = 1},
         2},
        // Its S-ADM sequence is not one of the eight kinds and is skipped.
        {"TestIMP/SADM/ST2067-203_audio_track_file__compliant/"
         "CPL_3a8d80e8-80ab-4152-be80-3ba86c032ead.xml",
         "Imf2016",
         "3a8d80e8-80ab-4152-be80-3ba86c032ead",
         "S-ADM",
         "Test",
         {50, 1},
         1,
         {.main_image = 1},
         2},
        {"test_mapped_file_set/CPL_682feecb-7516-4d93-b533-f40d4ce60539.xml",
         "Imf2013",
         "682feecb-7516-4d93-b533-f40d4ce60539",
         "UHD Boat Comp444",
         "unknown",
         {24, 1},
         1,
         {.main_image = 1, .main_audio = 1},
         0},
        {"TestIMP/IMF-2020/CPL-2020_no-audio-track.xml",
         "Imf2016",
         "5eaad89f-79d5-4795-a712-3af4753c3d50",
         "Photon Test- CPL 2020, No audio track",
         "unknown",
         {24000, 1001},
         1,
         {.main_image = 1, .iab = 1},
         2},
        // The root is named Composition; the name is not checked.
        {"TestIMP/BadXML/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml",
         "Imf2016",
         "67be5fc8-87f1-4172-8d52-819ca14c7a20",
         "Untitled Project",
         "Advertisement",
         {60000, 1001},
         1,
         {.main_image = 1, .main_audio = 1},
         2},
    };
    for (const auto& c : cases) {
        // Labels every failure in this pass of the loop with the file's path.
        SCOPED_TRACE(c.path);
        const auto cpl = parse_cpl(read_photon_file(kPhotonDir / c.path));
        // An ASSERT inside the loop ends the whole test at the first file that fails to read, so
        // the later rows go unchecked.
        ASSERT_TRUE(cpl) << cpl.error().message();
        // debug_string gives the name of the namespace alternative, for example Imf2013.
        EXPECT_EQ(debug_string(cpl->namespace_), c.ns);
        EXPECT_EQ(to_string(cpl->id), c.id);
        EXPECT_EQ(cpl->content_title.text, c.title);
        EXPECT_EQ(to_string(cpl->content_kind.value), c.kind);
        EXPECT_EQ(cpl->edit_rate, c.edit_rate);
        EXPECT_EQ(cpl->segment_list.segment.size(), c.segments);
        EXPECT_EQ(resource_counts(*cpl), c.resources);
        // A CPL without an EssenceDescriptorList counts as 0, which matches the rows that give 0.
        const std::size_t descriptors =
            cpl->essence_descriptor_list ? cpl->essence_descriptor_list->essence_descriptor.size()
                                         : 0;
        EXPECT_EQ(descriptors, c.descriptors);
    }
}

TEST(PhotonCpls, MarkersOfThePlugfestCpl) {
    const auto cpl = parse_cpl(read_photon_file(
        kPhotonDir /
        "TestIMP/Netflix_Sony_Plugfest_2015/"
        "CPL_BLACKL_202_HD_REC709_178_LAS_8fad47bb-ab01-4f0d-a08c-d1e6c6cb62b4.xml"));
    ASSERT_TRUE(cpl) << cpl.error().message();
    std::size_t markers = 0;
    // at(0) throws instead of reading past the end if the segment list is empty.
    for (const auto& sequence : cpl->segment_list.segment.at(0).sequence_list.marker_sequence) {
        for (const auto& resource : sequence.resource_list.resource)
            markers += resource.marker.size();
    }
    // 19 is the total over every resource of every marker sequence in that segment.
    EXPECT_EQ(markers, 19u);
}

// Every CPL copied from the photon suite reads, except those whose text shows why it cannot.
TEST(PhotonCpls, EveryCplReadsOrFailsForItsOwnReason) {
    // Keys are paths relative to kPhotonDir with forward slashes, the same form the loop builds
    // below. Each value is the exact error message.
    const std::map<std::string, std::string> expected_failures = {
        // The root's Id element was removed.
        {"TestIMP/Application2E2020/CPL_46154ef9-7b54-45eb-a85c-00efcb0d47a7_schemaError.xml",
         "XML parse error: missing field `Id`"},
        // An RGBA descriptor carries SampleRate twice.
        {"TestIMP/Netflix_Sony_Plugfest_2015/"
         "CPL_BLACKL_202_HD_REC709_178_LAS_8fad47bb-ab01-4f0d-a08c-d1e6c6cb62b4_"
         "InconsistentNamespaceURI.xml",
         "XML parse error: duplicate field `SampleRate`"},
    };
    std::size_t files = 0;
    // Recurses through the whole fixture tree, so a new file is checked without editing the test;
    // only .xml files count.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kPhotonDir)) {
        if (entry.path().extension() != ".xml") continue;
        ++files;
        // generic_string gives forward slashes on every platform, so names match the map keys.
        const std::string name = entry.path().lexically_relative(kPhotonDir).generic_string();
        SCOPED_TRACE(name);
        const auto cpl = parse_cpl(read_photon_file(entry.path()));
        const auto failure = expected_failures.find(name);
        if (failure != expected_failures.end()) {
            // A listed file must fail, and with exactly its listed message; reading it
            // successfully fails the test.
            ASSERT_FALSE(cpl);
            EXPECT_EQ(cpl.error().message(), failure->second);
            continue;
        }
        ASSERT_TRUE(cpl) << cpl.error().message();
        // Every readable file must resolve to one of the two known CPL namespaces.
        EXPECT_TRUE(cpl->namespace_.is<CplNamespace::Imf2013>() ||
                    cpl->namespace_.is<CplNamespace::Imf2016>());
        // The JSON writer must produce output for every readable CPL.
        EXPECT_FALSE(composition_playlist_to_pretty_json(*cpl).empty());
        CplParseOptions strict;
        strict.strict_schema = true;
        // Reads the kept source_xml again with strict_schema set, so every readable fixture must
        // also pass the segment and sequence checks. This assumes source_xml is set after a
        // successful read.
        EXPECT_TRUE(parse_cpl_with_options(*cpl->source_xml, strict));
    }
    // Fails when fixtures are added or removed, which keeps the expected total and the failure
    // list in step with the directory.
    EXPECT_EQ(files, 156u);
}

// Real descriptors carry many properties the model does not read, written with prefixes.
TEST(PhotonCpls, StrictScanNamesUnreadProperties) {
    CplParseOptions options;
    // Only strict_unknown_xml is set, so the file is otherwise read as usual.
    options.strict_unknown_xml = true;
    const auto cpl = parse_cpl_with_options(
        read_photon_file(
            kPhotonDir /
            "TestIMP/MERIDIAN_Netflix_Photon_161006/CPL_0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85.xml"),
        options);
    // With the strict scan on, unread tokens turn into a failure, so a file that reads in the
    // first test now fails.
    ASSERT_FALSE(cpl);
    // The expected message names each token by kind and name in sorted order; an attribute also
    // carries its owner element after @.
    EXPECT_EQ(cpl.error().message(),
              "strict unknown XML token(s): attribute:xsi:type@Resource, "
              "element:AudioReferenceLevel, element:AverageBytesPerSecond, element:BlockAlign, "
              "element:ChannelAssignment, element:ColorPrimary, element:DisplayXOffset, "
              "element:DisplayYOffset, element:Int32, element:MasteringDisplayMaximumLuminance, "
              "element:MasteringDisplayMinimumLuminance, element:MasteringDisplayPrimaries, "
              "element:MasteringDisplayWhitePointChromaticity, element:PixelLayout, "
              "element:ReferenceImageEditRate, element:VideoLineMap, element:X, element:Y");
}

}  // namespace
}  // namespace pelvane::cpl
