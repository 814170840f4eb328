// The CPL JSON form: a golden document for every member, and the null and empty cases.
#include "core/cpl/cpl_json.hpp"
#include "core/cpl/value_types.hpp"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <gtest/gtest.h>

#include "core/cpl/reader.hpp"
#include "core/cpl/test_support.hpp"

namespace pelvane::cpl {
namespace {

// Fixture paths are built from the PELVANE_SOURCE_DIR macro rather than from the directory the
// test binary runs in.
const std::filesystem::path kTestData =
    std::filesystem::path(PELVANE_SOURCE_DIR) / "core/cpl/testdata";

// Reads in binary mode so line endings reach the comparison unchanged. A file that cannot be
// opened gives an empty string, which shows up as a mismatch rather than an exception.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A parse failure is reported through ADD_FAILURE, and the test goes on with a default
// CompositionPlaylist so that the later expectations still run.
CompositionPlaylist read_cpl(const std::string& text) {
    auto cpl = parse_cpl(text);
    if (!cpl) ADD_FAILURE() << cpl.error().message();
    return cpl ? std::move(*cpl) : CompositionPlaylist{};
}

// The pretty output gets a newline appended, so the golden file must end with exactly one line
// break.
TEST(CplJson, MatchesTheGoldenDocument) {
    const CompositionPlaylist cpl = read_cpl(read_file(kTestData / "json_form.xml"));
    EXPECT_EQ(composition_playlist_to_pretty_json(cpl) + "\n",
              read_file(kTestData / "json_form.json"));
}

// The full key order is checked because ordered_json keeps the writer's insertion order. Absent
// optional members stay as null keys, and members not read from XML get no key at all.
TEST(CplJson, AbsentMembersAreNullAndReaderMembersAreLeftOut) {
    const nlohmann::ordered_json json =
        composition_playlist_to_json(read_cpl(testing::make_cpl({})));
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "Id", "Annotation", "IssueDate", "Issuer", "Creator", "ContentOriginator",
                        "ContentTitle", "ContentKind", "ContentVersionList",
                        "EssenceDescriptorList", "EditRate", "TotalRunningTime", "LocaleList",
                        "ExtensionProperties", "CompositionTimecode", "SegmentList"}));
    EXPECT_EQ(json["ContentKind"], "unknown");
    for (const char* key : {"LocaleList", "ExtensionProperties", "CompositionTimecode"}) {
        EXPECT_TRUE(json[key].is_null()) << key;
    }
}

// An empty LocaleList element becomes an object holding an empty Locale array, not null.
TEST(CplJson, EmptyListsAreArrays) {
    const auto json = composition_playlist_to_json(read_cpl(testing::make_cpl({
        .after_title = "<LocaleList/><ContentKind>Feature</ContentKind>",
        .segments = testing::segment(testing::sequence("MainImageSequence")),
    })));
    EXPECT_EQ(json["LocaleList"].dump(), R"({"Locale":[]})");
    EXPECT_EQ(json["ContentKind"], "Feature");
    const auto& sequences = json["SegmentList"]["Segment"][0]["SequenceList"];
    // There are eight keys even though the segment has only one sequence. The kinds it lacks
    // appear as empty arrays, and the loop below checks four of them.
    EXPECT_EQ(sequences.size(), 8u);
    EXPECT_EQ(sequences["MainImageSequence"].size(), 1u);
    EXPECT_EQ(sequences["MainImageSequence"][0]["ResourceList"]["Resource"][0]["Marker"].dump(),
              "[]");
    for (const char* key :
         {"MarkerSequence", "MainAudioSequence", "SubtitlesSequence", "ISXDSequence"}) {
        EXPECT_EQ(sequences[key].dump(), "[]") << key;
    }
}

// The composition writer must give exactly what essence_descriptor_list_to_json gives. ASSERT_TRUE
// stops the test before an absent list is dereferenced.
TEST(CplJson, EssenceDescriptorsAreWrittenByTheirOwnWriter) {
    const CompositionPlaylist cpl = read_cpl(read_file(
        kTestData / "photon/TestIMP/IAB/CompleteIMP/CPL_e0265fda-cb35-4e35-a4e4-4f44d82d2a52.xml"));
    ASSERT_TRUE(cpl.essence_descriptor_list);
    const auto json = composition_playlist_to_json(cpl);
    EXPECT_EQ(json["EssenceDescriptorList"],
              essence_descriptor_list_to_json(*cpl.essence_descriptor_list));
    EXPECT_EQ(json["EssenceDescriptorList"]["EssenceDescriptor"].size(), 3u);
}

}  // namespace
}  // namespace pelvane::cpl
