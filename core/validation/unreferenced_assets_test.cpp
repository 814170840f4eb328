// The unreferenced-asset search over CPLs read from their text: a track file referenced by a
// sequence the CPL model does not keep is referenced all the same.
#include "core/validation/unreferenced_assets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cpl/reader.hpp"
#include "core/validation/test_packages.hpp"

namespace pelvane::validation {
namespace {

using testing::asset;
using testing::clean_package;
using testing::id_text;

// One resource of a sequence element, naming track file `n`.
std::string resource(int n, const std::string& track_file_prefix = "") {
    return "<Resource><Id>urn:uuid:" + id_text(50 + n) +
           "</Id><IntrinsicDuration>1</IntrinsicDuration><" + track_file_prefix +
           "TrackFileId> urn:uuid:" + id_text(n) + "\n</" + track_file_prefix +
           "TrackFileId></Resource>";
}

std::string sequence(const std::string& element, const std::string& resources) {
    return "<" + element + "><Id>urn:uuid:" + id_text(60) +
           "</Id><TrackId>urn:uuid:" + id_text(61) + "</TrackId><ResourceList>" + resources +
           "</ResourceList></" + element.substr(0, element.find(' ')) + ">";
}

// CPL 2: the clean package's track files 3 and 4 in the two sequences the model reads, 11 to 13
// in sequences it does not read, 14 to 16 in places that reference no track file.
std::string cpl_text() {
    return "<CompositionPlaylist xmlns=\"http://www.smpte-ra.org/schemas/2067-3/2016\" "
           "xmlns:sadm=\"http://www.smpte-ra.org/ns/2067-203/2022\">"
           "<Id>urn:uuid:" +
           id_text(2) +
           "</Id><IssueDate>2024-01-01T00:00:00Z</IssueDate><ContentTitle>Feature</ContentTitle>"
           "<EditRate>24 1</EditRate><SegmentList><Segment><Id>urn:uuid:" +
           id_text(70) + "</Id><SequenceList>" + sequence("MainImageSequence", resource(3)) +
           sequence("MainAudioSequence", resource(4)) +
           // A sequence kind of another standard, under its prefix, with a second resource.
           sequence("sadm:MGASADMSignalSequence", resource(11) + resource(12, "sadm:")) +
           // A name no standard gives, in no namespace at all.
           sequence("SomeFutureSequence xmlns=\"\"", resource(13)) +
           // A marker sequence's resources are markers, as in the model.
           sequence("MarkerSequence", resource(14)) +
           // A TrackFileId outside a ResourceList of a sequence.
           "<sadm:Other><Resource><TrackFileId>urn:uuid:" + id_text(15) +
           "</TrackFileId></Resource></sadm:Other>"
           "</SequenceList></Segment></SegmentList>"
           "<ExtensionProperties><ResourceList>" +
           resource(16) + "</ResourceList></ExtensionProperties></CompositionPlaylist>";
}

std::vector<std::string> unreferenced(const package::Package& model) {
    diagnostics::ValidationReport report;
    report_unreferenced_assets(model, report);
    std::vector<std::string> paths;
    for (const auto& issue : report.info) {
        EXPECT_EQ(issue.code, "PELVANE:Package/UnreferencedAsset");
        paths.push_back(issue.message.substr(0, issue.message.find(')') + 1));
    }
    return paths;
}

TEST(UnreferencedAssets, TrackFilesOfEverySequenceButMarkersAreReferenced) {
    auto model = clean_package();
    auto cpl = cpl::parse_cpl(cpl_text());
    ASSERT_TRUE(cpl) << cpl.error().message();
    // The model keeps its two sequences only.
    ASSERT_EQ(cpl->segment_list.segment.at(0).sequence_list.all_sequences().size(), 2u);
    model.composition_playlists[testing::id(2)] = std::move(*cpl);
    for (int n : {11, 12, 13, 14, 15, 16, 17}) {
        model.asset_map.asset_list.assets.push_back(asset(n, {fmt::format("file_{}.mxf", n)}));
    }
    // 14 only in a marker sequence, 15 outside a resource list, 16 outside the segments, 17 named
    // nowhere.
    EXPECT_EQ(unreferenced(model),
              (std::vector<std::string>{"Asset 'file_14.mxf' (" + id_text(14) + ")",
                                        "Asset 'file_15.mxf' (" + id_text(15) + ")",
                                        "Asset 'file_16.mxf' (" + id_text(16) + ")",
                                        "Asset 'file_17.mxf' (" + id_text(17) + ")"}));
}

}  // namespace
}  // namespace pelvane::validation
