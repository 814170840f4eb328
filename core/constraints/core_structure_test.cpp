// The core CPL structure checks step by step: for each, the cases where a CPL author's value is
// right on the edge, on a compliant CPL changed in one place.
#include "core/constraints/core_structure.hpp"

#include <functional>
#include <limits>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constraints/core_validators.hpp"
#include "core/constraints/cpl_builder_for_test.hpp"
#include "core/constraints/namespaces.hpp"

namespace pelvane::constraints {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace testing;
using Cpl = cpl::CompositionPlaylist;

// One table row: a label printed when the case fails, an edit applied to a fresh CPL, and the
// exact finding lines expected in order, empty for none.
struct Case {
    std::string_view name;
    std::function<void(Cpl&)> change;
    std::vector<std::string> expected;
};

// Runs the 2013 edition validator, the one expect_cases uses for every table it is given.
std::vector<diagnostics::ValidationIssue> core2013(const Cpl& cpl) {
    return CoreConstraints2013{}.validate_cpl(cpl);
}

// Runs each case through the 2013 validator and compares the findings whose code contains
// `code_part`.
void expect_cases(std::span<const Case> cases, std::string_view code_part,
                  const std::function<Cpl()>& base = compliant_cpl) {
    // Each case starts from a fresh base CPL, so one case's edit cannot leak into the next.
    for (const auto& c : cases) {
        Cpl cpl = base();
        c.change(cpl);
        // Only lines whose code contains code_part are compared, so findings from unrelated checks
        // on the edited CPL don't disturb the table; the case name tags any failure.
        EXPECT_THAT(lines_with(core2013(cpl), code_part), ElementsAreArray(c.expected)) << c.name;
    }
}

// No segments and no descriptors: only the header checks have anything to look at.
Cpl header_only() {
    Cpl cpl = compliant_cpl();
    cpl.segment_list.segment.clear();
    cpl.essence_descriptor_list.reset();
    return cpl;
}

// Builds a marker sequence holding a single resource with the given Id, IntrinsicDuration and
// markers, for tests that add a marker track to the first segment.
cpl::MarkerSequence marker_sequence(std::uint64_t resource_id, std::uint64_t intrinsic,
                                    std::vector<cpl::MarkerInfo> markers) {
    cpl::Resource resource;
    resource.id = uuid(resource_id);
    resource.intrinsic_duration = intrinsic;
    resource.marker = std::move(markers);
    return sequence<cpl::MarkerSequence>(0x3a, 0x7a, {resource});
}

// Builds one marker with the given label and offset; its scope stays absent unless given, which
// the label tests treat like the SMPTE 2013 scope.
cpl::MarkerInfo marker(std::string_view label, std::uint64_t offset,
                       std::optional<std::string> scope = std::nullopt) {
    return {std::nullopt, {types::MarkerLabel::parse(label), std::move(scope)}, offset};
}

// The unedited builder CPL must draw no finding from any of the three editions, so each other
// test's findings come only from its own change.
TEST(CoreStructure, CompliantCplDrawsNothing) {
    EXPECT_THAT(lines(core2013(compliant_cpl())), IsEmpty());
    EXPECT_THAT(lines(CoreConstraints2016{}.validate_cpl(compliant_cpl())), IsEmpty());
    EXPECT_THAT(lines(CoreConstraints2020{}.validate_cpl(compliant_cpl())), IsEmpty());
}

// The tests expect TimecodeRate to match EditRate rounded to the nearest integer, halves away from
// zero. 24000/1001 ≈ 23.976 gives 24, 30000/1001 ≈ 29.97 gives 30, and 1/2 = 0.5 gives 1, so
// TimecodeRate 0 is flagged there. A zero rate with timecode 0 and the largest 32-bit rate both
// match, and an absent EditRate or TimecodeRate skips the check.
TEST(CoreStructure, CompositionTimecodeRate) {
    // Returns an edit that sets the CPL EditRate to n/d and adds a CompositionTimecode whose rate
    // is tc.
    auto with = [](std::uint32_t n, std::uint32_t d, std::uint32_t tc) {
        return [=](Cpl& cpl) {
            cpl.edit_rate = types::EditRate{n, d};
            cpl.composition_timecode.emplace();
            cpl.composition_timecode->timecode_rate = tc;
        };
    };
    const std::string warning =
        "Warning ST2067-2:2013:XSD/CompositionTimecode/Rate-Mismatch: "
        "CompositionTimecode.TimecodeRate {} does not match CPL EditRate "
        "{}/{}  (≈{} fps)";
    // The template is a runtime string, so fmt::runtime is needed; the arguments are timecode
    // rate, numerator, denominator and rounded fps.
    auto w = [&](auto... args) { return fmt::format(fmt::runtime(warning), args...); };
    const Case cases[] = {
        {"24000/1001 at 24", with(24000, 1001, 24), {}},
        {"25 at 24", with(25, 1, 24), {w(24, 25, 1, 25)}},
        {"30000/1001 at 30", with(30000, 1001, 30), {}},
        {"half rounds away from zero", with(1, 2, 1), {}},
        {"half, timecode 0", with(1, 2, 0), {w(0, 1, 2, 1)}},
        {"zero rate", with(0, 1, 0), {}},
        {"largest rate", with(4294967295u, 1, 4294967295u), {}},
        {"no EditRate",
         [&](Cpl& cpl) {
             // Starts from a mismatching pair, 25 against 24, so the removed value alone explains
             // why no finding appears.
             with(25, 1, 24)(cpl);
             cpl.edit_rate.reset();
         },
         {}},
        {"no TimecodeRate",
         [&](Cpl& cpl) {
             with(25, 1, 24)(cpl);
             cpl.composition_timecode->timecode_rate.reset();
         },
         {}},
    };
    expect_cases(cases, "CompositionTimecode", header_only);
}

// A ContentKind value is checked only when its scope is absent or is the SMPTE 2013 scope; under
// any other scope it passes. A missing element is default-constructed and reported as 'unknown'.
TEST(CoreStructure, ContentKindUnderTheSmpteScope) {
    auto kind = [](std::string_view text, std::optional<std::string> scope) {
        return [=](Cpl& cpl) { cpl.content_kind = {types::ContentKind::parse(text), scope}; };
    };
    const std::string warning =
        "Warning ST2067-3:2013:5.5.1.2/ContentKindUnknown: ContentKind '{}' is not a recognized "
        "value under the SMPTE scope (expected: feature, trailer, test, promo, teaser, "
        "rating-bump, advertisement, episode, short, commercial, psa)";
    const Case cases[] = {
        {"unknown, no scope",
         kind("documentary", std::nullopt),
         {fmt::format(fmt::runtime(warning), "documentary")}},
        {"unknown, SMPTE scope",
         kind("documentary", std::string(kContentKindScope2013)),
         {fmt::format(fmt::runtime(warning), "documentary")}},
        {"unknown, another scope", kind("documentary", "http://example.com/kinds"), {}},
        {"known", kind("psa", std::nullopt), {}},
        {"no ContentKind element",
         [](Cpl& cpl) { cpl.content_kind = Cpl{}.content_kind; },
         {fmt::format(fmt::runtime(warning), "unknown")}},
    };
    expect_cases(cases, "ContentKind", header_only);
}

// Ids are trimmed before the blank and duplicate checks, and the no-break space counts as
// whitespace. The duplicate message shows the trimmed Id, while the LabelText message quotes the
// Id untrimmed. Each repeat after the first is reported by index, and the comparison is
// case-sensitive.
TEST(CoreStructure, ContentVersions) {
    auto versions = [](std::vector<cpl::ContentVersion> list) {
        return [=](Cpl& cpl) { cpl.content_version_list = cpl::ContentVersionList{list}; };
    };
    const types::LanguageString label{"label", std::nullopt};
    const Case cases[] = {
        {"empty list",
         versions({}),
         {"Error ST2067-3:2013:6.11/ContentVersionListEmpty: ContentVersionList shall contain at "
          "least one ContentVersion"}},
        {"blank Id",
         versions({{" \u00a0", label}}),
         {"Error ST2067-3:2013:6.11/ContentVersionIdInvalid: ContentVersion[0] has an empty Id "
          "(shall be a URI)"}},
        {"no LabelText",
         versions({{"urn:a", label}, {" urn:b ", std::nullopt}}),
         {"Warning ST2067-3:2013:6.11/ContentVersionLabelTextMissing: ContentVersion[1] (Id: ' "
          "urn:b ') is missing LabelText"}},
        {"equal after trimming",
         versions({{"urn:a", label}, {" urn:a\t", label}}),
         {"Error ST2067-3:2013:6.1.9/ContentVersionIdDuplicate: ContentVersion[1] Id 'urn:a' is "
          "duplicated; no two ContentVersion elements shall have identical Id values"}},
        {"three equal",
         versions({{"urn:a", label}, {"urn:a", label}, {"urn:a", label}}),
         {"Error ST2067-3:2013:6.1.9/ContentVersionIdDuplicate: ContentVersion[1] Id 'urn:a' is "
          "duplicated; no two ContentVersion elements shall have identical Id values",
          "Error ST2067-3:2013:6.1.9/ContentVersionIdDuplicate: ContentVersion[2] Id 'urn:a' is "
          "duplicated; no two ContentVersion elements shall have identical Id values"}},
        {"case matters", versions({{"urn:a", label}, {"URN:A", label}}), {}},
    };
    expect_cases(cases, "ContentVersion", header_only);
}

// Each language tag must begin with an ASCII letter, so the empty tag, a leading digit, a leading
// space and a non-ASCII first letter are all flagged.
TEST(CoreStructure, LocaleLanguageTags) {
    auto locales = [](std::vector<std::optional<std::vector<std::string>>> list) {
        // Each entry becomes one Locale, and nullopt gives a Locale with no LanguageList. The
        // index still counts it, so the bad tag in the second locale is reported as Locale[1].
        return [=](Cpl& cpl) {
            cpl::LocaleList out;
            for (const auto& languages : list) {
                cpl::Locale locale;
                if (languages) {
                    locale.language_list.emplace();
                    for (const auto& l : *languages) locale.language_list->language.push_back({l});
                }
                out.locale.push_back(locale);
            }
            cpl.locale_list = out;
        };
    };
    auto w = [](int m, std::string_view tag) {
        return fmt::format(
            "Warning ST2067-3:2013:6.12/LocaleLanguageTagInvalid: Locale[{}]: "
            "language tag '{}' does not conform to RFC 5646 (must start with an "
            "ASCII letter)",
            m, tag);
    };
    const Case cases[] = {
        {"digit first", locales({std::vector<std::string>{"1en"}}), {w(0, "1en")}},
        {"well formed", locales({std::vector<std::string>{"en-US", "fr"}}), {}},
        {"empty", locales({std::vector<std::string>{""}}), {w(0, "")}},
        {"non-ASCII letter", locales({std::vector<std::string>{"élan"}}), {w(0, "élan")}},
        {"counted over every locale",
         locales({std::nullopt, std::vector<std::string>{"de", " de"}}),
         {w(1, " de")}},
    };
    expect_cases(cases, "Locale", header_only);
}

// TrackIds must be unique only within a segment. A marker or audio sequence reusing the image
// track draws an error naming the later sequence kind and the 1-based segment, while a second
// segment carrying the same tracks draws nothing.
TEST(CoreStructure, TrackIdsUniqueWithinASegment) {
    const std::string image_track = uuid_text(kImageTrack);
    const Case cases[] = {
        {"image and marker share a track",
         [](Cpl& cpl) {
             // Adds a marker sequence to the first segment and then moves it onto the image
             // sequence's track.
             cpl.segment_list.segment[0].sequence_list.marker_sequence.push_back(
                 marker_sequence(0xe1, 240, {}));
             cpl.segment_list.segment[0].sequence_list.marker_sequence[0].track_id =
                 uuid(kImageTrack);
         },
         {fmt::format("Error ST2067-3:2013:7.3/TrackIdNotUnique: Duplicate TrackId '{}' in "
                      "segment 1 (MarkerSequence)",
                      image_track)}},
        {"audio reuses the image track",
         [](Cpl& cpl) { audio_sequence(cpl).track_id = uuid(kImageTrack); },
         {fmt::format("Error ST2067-3:2013:7.3/TrackIdNotUnique: Duplicate TrackId '{}' in "
                      "segment 1 (MainAudio)",
                      image_track)}},
        {"the same track in two segments",
         [](Cpl& cpl) { cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0)); },
         {}},
    };
    expect_cases(cases, "TrackIdNotUnique");
}

// The expected fractions show the CPL running at 24 units per second, so s samples at 48000/1 last
// s·24/48000 = s/2000 units. 480000 samples give 240, while 479999 give 479999/2000 and 100 give
// 1/20, and both of those are flagged. Durations are summed as exact fractions before the test, so
// 240001 and 239999 samples, each fractional alone, add to 480000 and pass.
TEST(CoreStructure, SegmentDurationsInWholeCompositionEditUnits) {
    auto audio = [](std::vector<std::uint64_t> samples, types::EditRate rate = {48000, 1}) {
        return [=](Cpl& cpl) {
            // Replaces the audio sequence's resources with one per sample count, their Ids
            // counting up from 0xa1, all at the given rate.
            auto& list = audio_sequence(cpl).resource_list.resource;
            list.clear();
            for (std::size_t k = 0; k < samples.size(); ++k) {
                list.push_back(resource(0xa1 + k, samples[k], rate));
            }
        };
    };
    auto e = [](std::string_view kind, std::string_view fraction) {
        return fmt::format(
            "Error ST2067-3:2013:7.3/SegmentDurationIntegerEditUnits: Segment 1 {} "
            "sequence duration is not an integer number of Composition Edit Units "
            "({})",
            kind, fraction);
    };
    const Case cases[] = {
        {"ten seconds of audio", audio({480000}), {}},
        {"one sample short", audio({479999}), {e("MainAudio", "479999/2000")}},
        {"100 samples", audio({100}), {e("MainAudio", "1/20")}},
        {"two fractions that add up", audio({240001, 239999}), {}},
        {"one edit unit of audio", audio({2000}), {}},
        {"the CPL's rate written out",
         [](Cpl& cpl) {
             // Writing the CPL's own 24/1 rate explicitly on the image resource must change
             // nothing.
             image_resource(cpl).edit_rate = {{24, 1}};
         },
         {}},
        {"image at 25 fps",
         [](Cpl& cpl) {
             // Ten frames at 25 fps last 10·24/25 = 240/25 = 48/5 composition units.
             image_resource(cpl).edit_rate = {{25, 1}};
             image_resource(cpl).intrinsic_duration = 10;
         },
         {e("MainImage", "48/5")}},
        {"SourceDuration times RepeatCount",
         [&](Cpl& cpl) {
             audio({480000})(cpl);
             // The resource plays SourceDuration times RepeatCount, 300 samples, or 300/2000 =
             // 3/20 units. The 480000 IntrinsicDuration plays no part once SourceDuration is set.
             audio_resource(cpl).source_duration = 100;
             audio_resource(cpl).repeat_count = 3;
         },
         {e("MainAudio", "3/20")}},
        {"EntryPoint beyond the end floors at 0",
         [&](Cpl& cpl) {
             audio({100})(cpl);
             // With no SourceDuration the length is IntrinsicDuration minus EntryPoint; 100 − 200
             // floors at 0, a whole number, instead of wrapping.
             audio_resource(cpl).entry_point = 200;
         },
         {}},
        // A zero rate has no duration in edit units; the sequence is passed over.
        {"zero resource rate", audio({480000}, {0, 1}), {}},
        {"zero CPL rate",
         [](Cpl& cpl) {
             // With the CPL rate zero, or absent in the next case, there is no composition edit
             // unit to divide by, and the check draws nothing.
             cpl.edit_rate = types::EditRate{0, 1};
             image_resource(cpl).intrinsic_duration = 7;
         },
         {}},
        {"no CPL EditRate",
         [&](Cpl& cpl) {
             audio({100})(cpl);
             cpl.edit_rate.reset();
         },
         {}},
    };
    expect_cases(cases, "SegmentDurationIntegerEditUnits");
}

// Terms are added in order into a fresh sum, and the reduced result is compared. 1/2 + 1/3 = 5/6,
// 1/20 + 19/20 reduces to 1/1, 0/5 reduces to 0/1, 6/4 reduces to 3/2, and max + 1 stops at max
// instead of wrapping to 0.
TEST(SaturatingFraction, AddsExactlyAndSaturatesInsteadOfWrapping) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const struct {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> terms;
        std::uint64_t numerator, denominator;
    } cases[] = {
        {{{1, 2}, {1, 3}}, 5, 6},
        {{{1, 20}, {19, 20}}, 1, 1},
        {{{0, 5}}, 0, 1},
        {{{6, 4}}, 3, 2},
        {{{max, 1}, {1, 1}}, max, 1},
        {{{1, max}, {1, max - 1}}, 2, max},  // the common denominator saturates
    };
    // In the last row the denominators max and max − 1 are consecutive and so coprime, and their
    // least common multiple cannot fit in 64 bits. The test expects the denominator to stop at max
    // with numerator 2.
    for (const auto& c : cases) {
        SaturatingFraction sum;
        for (auto [n, d] : c.terms) sum.add(n, d);
        EXPECT_EQ(sum.numerator, c.numerator);
        EXPECT_EQ(sum.denominator, c.denominator);
    }
}

// A marker Offset must be less than the resource's effective duration: SourceDuration when
// present, otherwise IntrinsicDuration minus EntryPoint floored at 0. Offset 200 fails against
// SourceDuration 200 and against 240 − 40, 199 passes, and with EntryPoint 30 past
// IntrinsicDuration 24 even offset 0 fails against the floored 0.
TEST(CoreStructure, MarkerOffsetsWithinTheResource) {
    auto markers = [](std::uint64_t intrinsic, std::optional<std::uint64_t> entry,
                      std::optional<std::uint64_t> source, std::uint64_t offset) {
        return [=](Cpl& cpl) {
            // Each edit appends to the first segment a marker sequence with one FFOC marker at the
            // given offset.
            auto sequence = marker_sequence(0xe1, intrinsic, {marker("FFOC", offset)});
            sequence.resource_list.resource[0].entry_point = entry;
            sequence.resource_list.resource[0].source_duration = source;
            cpl.segment_list.segment[0].sequence_list.marker_sequence.push_back(sequence);
        };
    };
    auto e = [](std::uint64_t offset, std::uint64_t duration) {
        return fmt::format(
            "Error ST2067-3:2013:7.4/MarkerOffsetOutOfRange: Marker 'FFOC' offset "
            "{} exceeds resource effective duration {}",
            offset, duration);
    };
    const Case cases[] = {
        {"offset at SourceDuration", markers(240, std::nullopt, 200, 200), {e(200, 200)}},
        {"offset one less", markers(240, std::nullopt, 200, 199), {}},
        {"IntrinsicDuration minus EntryPoint", markers(240, 40, std::nullopt, 200), {e(200, 200)}},
        // Without the floor the duration would wrap to nearly 2^64 and hide the marker.
        {"EntryPoint beyond IntrinsicDuration", markers(24, 30, std::nullopt, 0), {e(0, 0)}},
    };
    expect_cases(cases, "MarkerOffsetOutOfRange");
}

// The ST2067-3 code follows the CPL namespace, not the running validator, so an IMF 2016 namespace
// under the 2020 validator gives a 2016 code. LFOC at 240 equals the 240-unit IntrinsicDuration
// and therefore fails.
TEST(CoreStructure, MarkerOffsetCodeFollowsTheCplNamespace) {
    Cpl cpl = compliant_cpl();
    cpl.namespace_.value = cpl::CplNamespace::Imf2016{};
    cpl.segment_list.segment[0].sequence_list.marker_sequence.push_back(
        marker_sequence(0xe1, 240, {marker("LFOC", 240)}));
    const auto findings = CoreConstraints2020{}.validate_cpl(cpl);
    EXPECT_THAT(lines_with(findings, "Marker"),
                ElementsAre("Error ST2067-3:2016:7.4/MarkerOffsetOutOfRange: Marker 'LFOC' offset "
                            "240 exceeds resource effective duration 240"));
    // The finding's location must carry the CPL Id, the 0-based segment index and the string "0"
    // as its resource id.
    diagnostics::Location expected;
    expected.cpl_id = cpl.id;
    expected.segment = 0;
    expected.resource_id = "0";
    EXPECT_EQ(findings.at(0).location, expected);
}

// The labels the standard-markers scopes accept; FFDC and LFDC only under the 2016 scope.
constexpr std::string_view kAcceptedMarkerLabels =
    "FFAC, FFBT, FFCB, FFCL, FFDL, FFEC, FFHC, FFHS, FFMC, FFOB, FFOC, FFOI, FFSP, FFTC, FFTS, "
    "FPCI, FTXC, FTXE, FTXM, LFAC, LFBT, LFCB, LFCL, LFDL, LFEC, LFHC, LFHS, LFMC, LFOB, LFOC, "
    "LFOI, LFSP, LFTC, LFTS, LTXC, LTXE, LTXM";
// The 2016 list is the 2013 list with FFDC and LFDC added, 39 labels against 37.
constexpr std::string_view kAcceptedMarkerLabels2016 =
    "FFAC, FFBT, FFCB, FFCL, FFDC, FFDL, FFEC, FFHC, FFHS, FFMC, FFOB, FFOC, FFOI, FFSP, FFTC, "
    "FFTS, FPCI, FTXC, FTXE, FTXM, LFAC, LFBT, LFCB, LFCL, LFDC, LFDL, LFEC, LFHC, LFHS, LFMC, "
    "LFOB, LFOC, LFOI, LFSP, LFTC, LFTS, LTXC, LTXE, LTXM";

// Splits a ", "-separated list into views of the same constant storage; the constants are static,
// so the views outlive the call.
std::vector<std::string_view> split_labels(std::string_view list) {
    std::vector<std::string_view> labels;
    for (auto part : std::views::split(list, std::string_view(", "))) {
        labels.emplace_back(part.begin(), part.end());
    }
    return labels;
}

// Labels are checked only with no scope or one of the two standard-markers scopes, and they
// compare exactly, case included. FFDC and LFDC pass only under the 2016 scope, whose warning
// names 2016, and an unrelated scope skips the check entirely.
TEST(CoreStructure, MarkerLabelsByScope) {
    auto labels = [](std::optional<std::string> scope, std::vector<std::string_view> names) {
        return [=](Cpl& cpl) {
            std::vector<cpl::MarkerInfo> list;
            // Every marker in the list gets offset 0 and the same scope, so only the label decides
            // the outcome.
            for (auto name : names) list.push_back(marker(name, 0, scope));
            cpl.segment_list.segment[0].sequence_list.marker_sequence.push_back(
                marker_sequence(0xe1, 240, list));
        };
    };
    auto w2013 = [](std::string_view label) {
        return fmt::format(
            "Warning ST2067-3:2013:7.4/MarkerLabelUnknown: Marker label '{}' is not "
            "a recognized SMPTE standard marker (expected: {})",
            label, kAcceptedMarkerLabels);
    };
    auto w2016 = [](std::string_view label) {
        return fmt::format(
            "Warning ST2067-3:2013:7.4/MarkerLabelUnknown: Marker label '{}' is not "
            "a recognized SMPTE 2016 standard marker (expected: {})",
            label, kAcceptedMarkerLabels2016);
    };
    const std::string scope2013(kStandardMarkersScope2013);
    const std::string scope2016(kStandardMarkersScope2016);
    const auto every_label = split_labels(kAcceptedMarkerLabels);
    // Guards the table: an edit to the constant that dropped or merged a label would otherwise
    // weaken the every-label cases without notice.
    ASSERT_EQ(every_label.size(), 37u);
    const Case cases[] = {
        {"every label, no scope", labels(std::nullopt, every_label), {}},
        {"every label, 2013 scope", labels(scope2013, every_label), {}},
        {"every label, 2016 scope", labels(scope2016, split_labels(kAcceptedMarkerLabels2016)), {}},
        {"2016 scope", labels(scope2016, {"FFDC", "LFDC", "FFOC", "XYZ"}), {w2016("XYZ")}},
        {"2013 scope", labels(scope2013, {"FFDC", "LFHC", "LFDC"}), {w2013("FFDC"), w2013("LFDC")}},
        {"no scope", labels(std::nullopt, {"FFOC", "FFCL", "FFDC"}), {w2013("FFDC")}},
        {"labels compare exactly",
         labels(std::nullopt, {"ffoc", "ffcl"}),
         {w2013("ffoc"), w2013("ffcl")}},
        {"another scope", labels("http://example.com/markers", {"XYZ"}), {}},
    };
    expect_cases(cases, "MarkerLabelUnknown");
}

// Segment Ids, descriptor Ids and resource Ids across all segments must be unique. Duplicate
// segments are reported by 0-based index, and duplicate resources by sequence kind and 1-based
// segment. Resources of ISXD sequences are not counted, even when one sequence repeats an Id.
TEST(CoreStructure, DuplicateIdentifiers) {
    const Case cases[] = {
        {"segment Id",
         [](Cpl& cpl) {
             // The second and third segments share Id 0x5e2, so the third is reported at index 2.
             cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0));
             cpl.segment_list.segment.push_back(segment(0x5e2, 0xc0));
         },
         {fmt::format("Error ST2067-2:2013:6.1/UniqueSegmentId: Duplicate Segment Id '{}' at "
                      "index 2",
                      uuid_text(0x5e2))}},
        {"descriptor Id",
         [](Cpl& cpl) {
             auto& list = cpl.essence_descriptor_list->essence_descriptor;
             // Copying the first descriptor repeats its Id, the builder's image descriptor Id.
             list.push_back(list[0]);
         },
         {fmt::format("Error ST2067-2:2013:6.1/UniqueEssenceDescriptorId: Duplicate "
                      "EssenceDescriptor Id '{}'",
                      uuid_text(kImageDescriptor))}},
        {"resource Id in two segments",
         [](Cpl& cpl) { cpl.segment_list.segment.push_back(segment(0x5e2, 0xa0)); },
         {fmt::format("Error ST2067-2:2013:6.1/UniqueResourceId: Duplicate Resource Id '{}' in "
                      "MainImageSequence segment 2",
                      uuid_text(0xa0)),
          fmt::format("Error ST2067-2:2013:6.1/UniqueResourceId: Duplicate Resource Id '{}' in "
                      "MainAudioSequence segment 2",
                      uuid_text(0xa1))}},
        {"marker resource reuses an audio Id",
         [](Cpl& cpl) {
             // 0xa1 is the audio resource's Id, so the uniqueness check spans sequence kinds as
             // well as segments.
             cpl.segment_list.segment[0].sequence_list.marker_sequence.push_back(
                 marker_sequence(0xa1, 240, {}));
         },
         {fmt::format("Error ST2067-2:2013:6.1/UniqueResourceId: Duplicate Resource Id '{}' in "
                      "MarkerSequence segment 1",
                      uuid_text(0xa1))}},
        {"ISXD resources are not counted",
         [](Cpl& cpl) {
             auto isxd = sequence<cpl::ISXDSequence>(0x3b, 0x7b, {resource(0xf0, 240)});
             // The repeated ISXD resource Id would be a duplicate if ISXD sequences were counted.
             isxd.resource_list.resource.push_back(isxd.resource_list.resource[0]);
             cpl.segment_list.segment[0].sequence_list.isxd_sequence.push_back(isxd);
         },
         {}},
    };
    expect_cases(cases, "6.1/Unique");
}

// Each resource needs IntrinsicDuration above 0 and EntryPoint below IntrinsicDuration.
// SourceDuration and RepeatCount must be above 0 when present, and EntryPoint plus SourceDuration
// at most IntrinsicDuration. A TrackFileId is required except in the marker resource shown. 5 + 20
// = 25 passes, 10 + 20 = 30 fails, and EntryPoint 25, equal to IntrinsicDuration, fails.
TEST(CoreStructure, ResourceConstraints) {
    auto image = [](std::uint64_t intrinsic, std::optional<std::uint64_t> entry,
                    std::optional<std::uint64_t> source,
                    std::optional<std::uint64_t> repeat = std::nullopt) {
        return [=](Cpl& cpl) {
            auto& r = image_resource(cpl);
            r.intrinsic_duration = intrinsic;
            r.entry_point = entry;
            r.source_duration = source;
            r.repeat_count = repeat;
        };
    };
    const std::string id = uuid_text(0xa0);
    // Fills the resource description into each message template, which must be formatted at run
    // time.
    auto e = [&](std::string_view tail) {
        return fmt::format(fmt::runtime(std::string(tail)), "MainImageSequence resource " + id);
    };
    // max + 2 is printed as 18446744073709551617, so the sum must not wrap; wrapping would give 1,
    // which fits under 25 and would hide the overrun.
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {"EntryPoint 10 + SourceDuration 20 over 25",
         image(25, 10, 20),
         {e("Error ST2067-2:2013:6.10/ResourceDuration: {}: EntryPoint (10) + SourceDuration (20) "
            "= 30 exceeds IntrinsicDuration (25)")}},
        {"EntryPoint 5 + SourceDuration 20 within 25", image(25, 5, 20), {}},
        {"IntrinsicDuration 0",
         image(0, std::nullopt, std::nullopt),
         {e("Error ST2067-2:2013:6.10/IntrinsicDuration: {} IntrinsicDuration shall be greater "
            "than 0")}},
        {"EntryPoint at the end",
         image(25, 25, std::nullopt),
         {e("Error ST2067-2:2013:6.10/EntryPoint: {}: EntryPoint (25) shall be less than "
            "IntrinsicDuration (25)")}},
        {"SourceDuration 0",
         image(25, std::nullopt, 0),
         {e("Error ST2067-2:2013:6.10/SourceDuration: {}: SourceDuration shall be greater than "
            "0")}},
        {"RepeatCount 0",
         image(240, std::nullopt, std::nullopt, 0),
         {e("Error ST2067-2:2013:6.10/RepeatCount: {} RepeatCount shall be greater than 0")}},
        {"sum beyond 64 bits",
         image(25, max, 2),
         {e("Error ST2067-2:2013:6.10/EntryPoint: {}: EntryPoint (18446744073709551615) shall be "
            "less than IntrinsicDuration (25)"),
          e("Error ST2067-2:2013:6.10/ResourceDuration: {}: EntryPoint (18446744073709551615) + "
            "SourceDuration (2) = 18446744073709551617 exceeds IntrinsicDuration (25)")}},
        {"no TrackFileId",
         [](Cpl& cpl) { image_resource(cpl).track_file_id.reset(); },
         {e("Error ST2067-2:2013:6.10/TrackFileId: {} is missing TrackFileId")}},
        {"marker resources need no TrackFileId",
         [](Cpl& cpl) {
             cpl.segment_list.segment[0].sequence_list.marker_sequence.push_back(
                 marker_sequence(0xe1, 240, {}));
         },
         {}},
    };
    expect_cases(cases, "6.10/");
}

// With only TrackFileId removed, exactly one finding appears and its category is Reference.
TEST(CoreStructure, TrackFileIdFindingIsAReference) {
    Cpl cpl = compliant_cpl();
    image_resource(cpl).track_file_id.reset();
    const auto findings = core2013(cpl);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].category, diagnostics::Category::Reference);
}

// Run under the 2016 validator, each track Id seen in any segment must appear in every segment.
// Absences are reported per 1-based segment, with tracks in order of first appearance. A track Id
// shared by a subtitles and a forced-narrative sequence is reported under ForcedNarrativeSequence,
// and ISXD sequences are left out.
TEST(CoreStructure, VirtualTrackContinuity) {
    auto subtitles_in_first = [](std::size_t segments, std::uint64_t track) {
        return [=](Cpl& cpl) {
            for (std::size_t k = 1; k < segments; ++k) {
                // Segment k gets Id 0x5e1 + k and resources from 0xa0 + 0x10·k. The added segments
                // draw no continuity finding of their own, so only the subtitles track added to
                // the first segment goes missing.
                cpl.segment_list.segment.push_back(segment(0x5e1 + k, 0xa0 + 0x10 * k));
            }
            cpl.segment_list.segment[0].sequence_list.subtitles_sequence.push_back(
                sequence<cpl::SubtitlesSequence>(0x3c, track, {resource(0x99, 240)}));
        };
    };
    auto e = [](std::string_view name, std::uint64_t track, int segment) {
        return fmt::format(
            "Error ST2067-2:2016:6.9/VirtualTrackContinuity: {} virtual track '{}' "
            "is missing from segment {} but is present in other segments; a "
            "virtual track shall be present in every segment",
            name, uuid_text(track), segment);
    };
    const Case cases[] = {
        {"one segment", subtitles_in_first(1, 0x7c), {}},
        {"three segments",
         subtitles_in_first(3, 0x7c),
         {e("SubtitlesSequence", 0x7c, 2), e("SubtitlesSequence", 0x7c, 3)}},
        // Tracks are reported in the order they first appear, not in identifier order.
        {"in the order first seen",
         [](Cpl& cpl) {
             cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0));
             auto& first = cpl.segment_list.segment[0].sequence_list;
             first.subtitles_sequence.push_back(
                 sequence<cpl::SubtitlesSequence>(0x3c, 0x99, {resource(0x98, 240)}));
             first.iab_sequence.push_back(
                 sequence<cpl::IABSequence>(0x3d, 0x11, {resource(0x97, 240)}));
         },
         {e("SubtitlesSequence", 0x99, 2), e("IABSequence", 0x11, 2)}},
        {"a track used by two kinds takes the later name",
         [](Cpl& cpl) {
             cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0));
             cpl.segment_list.segment[0].sequence_list.forced_narrative_sequence.push_back(
                 sequence<cpl::ForcedNarrativeSequence>(0x3c, 0x7c, {resource(0x98, 240)}));
             cpl.segment_list.segment[0].sequence_list.subtitles_sequence.push_back(
                 sequence<cpl::SubtitlesSequence>(0x3d, 0x7c, {resource(0x97, 240)}));
         },
         {e("ForcedNarrativeSequence", 0x7c, 2)}},
        {"ISXD tracks are not counted",
         [](Cpl& cpl) {
             cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0));
             cpl.segment_list.segment[0].sequence_list.isxd_sequence.push_back(
                 sequence<cpl::ISXDSequence>(0x3c, 0x7c, {resource(0x98, 240)}));
         },
         {}},
    };
    for (const auto& c : cases) {
        Cpl cpl = compliant_cpl();
        c.change(cpl);
        const auto findings = CoreConstraints2016{}.validate_cpl(cpl);
        EXPECT_THAT(lines_with(findings, "VirtualTrackContinuity"), ElementsAreArray(c.expected))
            << c.name;
    }
}

// Every resource in a virtual track must share one EditRate, a resource without one taking the
// CPL's. The second segment's image at 25/1 clashes with the first's 24/1, and the error names the
// later resource. With no CPL EditRate the check draws nothing, even though the second resource
// states 25/1.
TEST(CoreStructure, VirtualTrackEditRates) {
    auto second_image_at = [](std::optional<types::EditRate> rate) {
        return [=](Cpl& cpl) {
            cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0));
            // Index 1 selects the image resource of the second segment just appended.
            image_resource(cpl, 1).edit_rate = rate;
        };
    };
    const Case cases[] = {
        {"same rate written out", second_image_at(types::EditRate{24, 1}), {}},
        {"25 after 24",
         second_image_at(types::EditRate{25, 1}),
         {fmt::format("Error ST2067-2:2013:6.9.3/VirtualTrackEditRate: MainImageSequence virtual "
                      "track '{}': resource {} has EditRate 25/1 but earlier resources have "
                      "24/1; all resources in a virtual track shall have the same edit rate",
                      uuid_text(kImageTrack), uuid_text(0xb0))}},
        {"no rate at all is passed over",
         [](Cpl& cpl) {
             cpl.edit_rate.reset();
             cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0));
             image_resource(cpl, 1).edit_rate = types::EditRate{25, 1};
         },
         {}},
    };
    expect_cases(cases, "VirtualTrackEditRate");
}

// Each virtual track's duration in seconds is compared with the MainImage track's 10 s. One sample
// short of 480000 at 48 kHz passes, while 96 short gives 479904/48000 = 9.998 s and fails.
// RepeatCount multiplies the duration, so 240000·2 lasts 10 s, and 0 counts as 1. An EntryPoint
// past the end is not floored here: 480000 − 528000 samples gives −1.000 s.
TEST(CoreStructure, EqualDurationsOfTheTracksOfASegment) {
    auto audio = [](std::uint64_t samples) {
        return [=](Cpl& cpl) { audio_resource(cpl).intrinsic_duration = samples; };
    };
    auto e = [](std::string_view name, std::uint64_t track, std::string_view seconds,
                std::string_view first_name, std::uint64_t first_track,
                std::string_view first_seconds) {
        // Track Ids are cut to their first eight characters in the message; the first three
        // arguments describe the differing track, the last three the track it is compared with.
        return fmt::format(
            "Error ST2067-3:2013:7.2.2/SegmentDuration: Segment 1 {} track {}: "
            "duration {}s differs from {} track {}: duration {}s — all virtual "
            "tracks in a segment shall have equal duration",
            name, uuid_text(track).substr(0, 8), seconds, first_name,
            uuid_text(first_track).substr(0, 8), first_seconds);
    };
    const Case cases[] = {
        {"both ten seconds", audio(480000), {}},
        {"one sample short", audio(479999), {}},
        {"96 samples short",
         audio(479904),
         {e("MainAudio", kAudioTrack, "9.998", "MainImage", kImageTrack, "10.000")}},
        {"repeated",
         [](Cpl& cpl) {
             audio_resource(cpl).intrinsic_duration = 240000;
             audio_resource(cpl).repeat_count = 2;
         },
         {}},
        {"RepeatCount 0 counts once", [](Cpl& cpl) { audio_resource(cpl).repeat_count = 0; }, {}},
        {"negative when EntryPoint passes the end",
         [](Cpl& cpl) { audio_resource(cpl).entry_point = 528000; },
         {e("MainAudio", kAudioTrack, "-1.000", "MainImage", kImageTrack, "10.000")}},
        {"hearing-impaired captions",
         [](Cpl& cpl) {
             // Captions of 120 units at the CPL's 24/1 last 5 s, half the image length.
             cpl.segment_list.segment[0].sequence_list.hearing_impaired_captions_sequence.push_back(
                 sequence<cpl::HearingImpairedCaptionsSequence>(0x3c, 0x7c, {resource(0x98, 120)}));
         },
         {e("HICaptions", 0x7c, "5.000", "MainImage", kImageTrack, "10.000")}},
        {"a zero rate adds nothing",
         [](Cpl& cpl) {
             // A zero-rate sequence is still listed with 0 s, unlike the whole-unit check, which
             // passes over it.
             audio_resource(cpl).edit_rate = types::EditRate{0, 1};
         },
         {e("MainAudio", kAudioTrack, "0.000", "MainImage", kImageTrack, "10.000")}},
        {"a sequence without rate has no entry",
         [](Cpl& cpl) {
             // Without a CPL rate the image sequence has no rate and so no entry, which leaves the
             // one-sample audio track with nothing to be compared against.
             cpl.edit_rate.reset();
             audio_resource(cpl).intrinsic_duration = 1;
         },
         {}},
    };
    expect_cases(cases, "7.2.2/SegmentDuration");
}

// ST2067-3 codes take their edition from the CPL namespace, 2016 for IMF 2016, while ST2067-2
// codes take the running validator's edition. The DigitalSignature finding appears in all three
// runs under the IMF 2016 namespace but not under the D-Cinema 2006 namespace.
TEST(CoreStructure, CodesOfTheRunningEditionAndTheCplNamespace) {
    Cpl cpl = compliant_cpl();
    cpl.namespace_.value = cpl::CplNamespace::Imf2016{};
    cpl.content_kind = Cpl{}.content_kind;
    image_resource(cpl).repeat_count = 0;
    const struct {
        std::vector<diagnostics::ValidationIssue> findings;
        std::string_view edition;
    } runs[] = {
        {CoreConstraints2013{}.validate_cpl(cpl), "2013"},
        {CoreConstraints2016{}.validate_cpl(cpl), "2016"},
        {CoreConstraints2020{}.validate_cpl(cpl), "2020"},
    };
    for (const auto& run : runs) {
        EXPECT_THAT(codes(run.findings),
                    ElementsAre("ST2067-3:2016:5.5.1.2/ContentKindUnknown",
                                fmt::format("ST2067-2:{}:6.10/RepeatCount", run.edition),
                                fmt::format("ST2067-2:{}:8/DigitalSignature", run.edition)));
    }
    // Under the 2006 namespace the ContentKind code returns to 2013 while RepeatCount keeps the
    // 2020 edition.
    cpl.namespace_.value = cpl::CplNamespace::DCinema2006{};
    EXPECT_THAT(
        codes(CoreConstraints2020{}.validate_cpl(cpl)),
        ElementsAre("ST2067-3:2013:5.5.1.2/ContentKindUnknown", "ST2067-2:2020:6.10/RepeatCount"));
}

// Removing the descriptors and clearing every image and audio SourceEncoding leaves nothing
// pointing at a missing descriptor, so the absent list itself is the only finding, and only from
// 2016 on.
TEST(CoreStructure, EssenceDescriptorListRequiredFrom2016) {
    Cpl cpl = compliant_cpl();
    cpl.essence_descriptor_list.reset();
    for (auto& segment : cpl.segment_list.segment) {
        for (auto& s : segment.sequence_list.main_image_sequence) {
            for (auto& r : s.resource_list.resource) r.source_encoding.reset();
        }
        for (auto& s : segment.sequence_list.main_audio_sequence) {
            for (auto& r : s.resource_list.resource) r.source_encoding.reset();
        }
    }
    EXPECT_THAT(lines(core2013(cpl)), IsEmpty());
    EXPECT_THAT(lines(CoreConstraints2016{}.validate_cpl(cpl)),
                ElementsAre("Error ST2067-2:2016:6.4.2/EssenceDescriptorList: "
                            "EssenceDescriptorList is required per ST 2067-2:2016"));
    EXPECT_THAT(lines(CoreConstraints2020{}.validate_cpl(cpl)),
                ElementsAre("Error ST2067-2:2020:6.4.2/EssenceDescriptorList: "
                            "EssenceDescriptorList is required per ST 2067-2:2020"));
}

// Findings must come out in the fixed step order regardless of which edits caused them. The copied
// descriptor, renamed 0xd9, and the original image descriptor, unreferenced once the image
// SourceEncoding points at 0xee, give the two DanglingEssenceDescriptor findings at the end.
TEST(CoreStructure, FindingsInStepOrder) {
    Cpl cpl = compliant_cpl();
    cpl.namespace_.value = cpl::CplNamespace::Imf2016{};
    cpl.essence_descriptor_list->essence_descriptor.push_back(
        cpl.essence_descriptor_list->essence_descriptor[0]);
    cpl.essence_descriptor_list->essence_descriptor.back().id = uuid(0xd9);
    // 25/1 against TimecodeRate 24 triggers the timecode finding, and it also makes 100 audio
    // samples a fractional number of units.
    cpl.edit_rate = types::EditRate{25, 1};
    cpl.composition_timecode.emplace();
    cpl.composition_timecode->timecode_rate = 24;
    cpl.content_kind = Cpl{}.content_kind;
    image_resource(cpl).source_encoding = uuid(0xee);
    cpl.content_version_list = cpl::ContentVersionList{};
    // A zero image length raises IntrinsicDuration and, beside the short audio, the unequal
    // segment durations.
    image_resource(cpl).intrinsic_duration = 0;
    audio_resource(cpl).intrinsic_duration = 100;
    EXPECT_THAT(
        codes(CoreConstraints2016{}.validate_cpl(cpl)),
        ElementsAre("ST2067-2:2016:XSD/CompositionTimecode/Rate-Mismatch",
                    "ST2067-3:2016:5.5.1.2/ContentKindUnknown",
                    "ST2067-3:2016:6.4.2/SourceEncodingUnresolved",
                    "ST2067-3:2016:6.11/ContentVersionListEmpty",
                    "ST2067-3:2016:7.3/SegmentDurationIntegerEditUnits",
                    "ST2067-2:2016:6.10/IntrinsicDuration", "ST2067-3:2016:7.2.2/SegmentDuration",
                    "ST2067-2:2016:8/DigitalSignature",
                    "ST2067-2:2016:6.4.2/DanglingEssenceDescriptor",
                    "ST2067-2:2016:6.4.2/DanglingEssenceDescriptor"));
}

}  // namespace
}  // namespace pelvane::constraints
