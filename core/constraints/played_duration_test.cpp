// A Resource plays its duration RepeatCount times: the whole-edit-unit and multiple-of-five
// duration checks over a real Application #2E CPL at 60000/1001 whose 40 frames of picture go
// with 32,032 samples of 48 kHz audio, its Resources rewritten case by case.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/constraints/validator_registry.hpp"
#include "core/cpl/reader.hpp"

namespace pelvane::constraints {
namespace {

// The fixture CPL that every case starts from, so the file must stay at this path under
// PELVANE_SOURCE_DIR.
const std::filesystem::path kCpl = std::filesystem::path(PELVANE_SOURCE_DIR) /
                                   "core/cpl/testdata/photon/TestIMP/Application2Extended/"
                                   "CPL_0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85.xml";

// Reads the whole file in binary mode, so the parser gets its bytes unchanged, with no line-ending
// translation.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty optional means the element is left out of the Resource, so cases can test the defaults.
// In the EntryPoint case the picture plays (42 − 34) × 5 = 40 frames and the audio (32033 − 27457)
// × 7 = 32032 samples.
struct Play {
    std::uint64_t intrinsic;
    std::optional<std::uint64_t> entry_point;
    std::optional<std::uint64_t> source_duration;
    std::optional<std::uint64_t> repeat_count;
};

// Overwrites all four fields, clearing any the fixture had, so each case fully sets the Resource's
// timing.
void set(cpl::Resource& resource, const Play& play) {
    resource.intrinsic_duration = play.intrinsic;
    resource.entry_point = play.entry_point;
    resource.source_duration = play.source_duration;
    resource.repeat_count = play.repeat_count;
}

// The duration findings, each as the end of its code and its message.
std::vector<std::string> duration_findings(const cpl::CompositionPlaylist& cpl) {
    // Keeps only the three segment-duration codes, each cut to its name without the leading slash.
    // None of the three suffixes ends another, so each finding is pushed at most once.
    std::vector<std::string> out;
    // The validators are chosen from a default config and from the CPL itself, as in normal runs.
    for (const auto& f : run_cpl_validators(CplValidatorConfig{}, cpl)) {
        for (std::string_view code :
             {"/SegmentDurationIntegerEditUnits", "/SegmentDurationMultiple", "/SegmentDuration"}) {
            if (f.code.ends_with(code))
                out.push_back(std::string(code.substr(1)) + ": " + f.message);
        }
    }
    return out;
}

TEST(PlayedDuration, RepeatsCountInTheSegmentDurationChecks) {
    const auto original = cpl::parse_cpl(read_file(kCpl));
    ASSERT_TRUE(original) << original.error().message();
    // Worked shortfall: the picture plays 8 × 4 = 32 edit units and the audio 4271 × 6 = 25626
    // samples. At 48000 × 1001 / 60000 = 800.8 samples per edit unit, the audio is 25626 / 800.8 =
    // 64065/2002 edit units, not a whole number, and 32 is no multiple of 5, so both messages
    // appear.
    const std::string units_error =
        "SegmentDurationIntegerEditUnits: Segment 1 MainAudio sequence duration is not an integer "
        "number of Composition Edit Units ";
    const std::string multiple_error = "SegmentDurationMultiple: Segment 1 duration ";
    const std::string multiple_tail =
        " is not a multiple of 5; \u00a77.4 requires segment duration to be an integer multiple "
        "of 5/Composition Edit Rate when audio samples per edit unit is non-integer";
    struct Case {
        const char* name;
        Play image;
        Play audio;
        std::vector<std::string> findings;
    };
    // As written, 32032 / 800.8 = exactly 40 edit units, matching 40 frames, and RepeatCount 1
    // must act like no RepeatCount. With the picture's repeat left out, 10 frames at 60000/1001 ≈
    // 0.167 s face 4576 × 7 / 48000 ≈ 0.667 s, so only the equal-duration rule fires.
    const Case cases[] = {
        {"as written: 40 frames, 32032 samples", {40, {}, 40, {}}, {32032, {}, 32032, {}}, {}},
        {"8 frames five times, 4576 samples seven times", {40, {}, 8, 5}, {32032, {}, 4576, 7}, {}},
        {"repeats with EntryPoint and no SourceDuration",
         {42, 34, {}, 5},
         {32033, 27457, {}, 7},
         {}},
        {"RepeatCount 1 written out", {40, {}, 40, 1}, {32032, {}, 32032, 1}, {}},
        {"a real shortfall: 8 frames four times, 4271 samples six times",
         {40, {}, 8, 4},
         {32032, {}, 4271, 6},
         {units_error + "(64065/2002)", multiple_error + "(32 edit units)" + multiple_tail}},
        {"the picture's repeat left out",
         {40, {}, 10, {}},
         {32032, {}, 4576, 7},
         {"SegmentDuration: Segment 1 MainAudio track 54263c13: duration 0.667s differs from "
          "MainImage track 883f7e10: duration 0.167s \u2014 all virtual tracks in a segment "
          "shall have equal duration"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one case's rewritten Resources out of the next.
        auto cpl = *original;
        // at() throws instead of reading past the end if the fixture has no first segment,
        // sequence or Resource. Only the first Resource of each track is rewritten.
        auto& sequences = cpl.segment_list.segment.at(0).sequence_list;
        set(sequences.main_image_sequence.at(0).resource_list.resource.at(0), c.image);
        set(sequences.main_audio_sequence.at(0).resource_list.resource.at(0), c.audio);
        EXPECT_EQ(duration_findings(cpl), c.findings);
    }
}

}  // namespace
}  // namespace pelvane::constraints
