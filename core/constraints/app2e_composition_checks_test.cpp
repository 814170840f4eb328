// Composition rules: each step's boundary on small CPL values, the step order and the two
// descriptor path forms.
#include "core/constraints/app2e_composition_checks.hpp"

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constraints/app2e_test_builder.hpp"

namespace pelvane::constraints {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using PK = types::ColorPrimaries::Kind;
using TK = types::TransferCharacteristic::Kind;
using EK = types::CodingEquations::Kind;

// Each call gets a fresh findings vector, so a test sees only the findings of its own composition.
// ht_allowed defaults to true. Every finding's code must pass catalogued(), and the failing code
// is printed beside the test that produced it.
std::vector<diagnostics::ValidationIssue> run(const cpl::CompositionPlaylist& cpl,
                                              bool ht_allowed = true) {
    std::vector<diagnostics::ValidationIssue> findings;
    app2e_validate_all(cpl, ht_allowed, findings);
    for (const auto& f : findings) EXPECT_TRUE(catalogued(f.code)) << f.code;
    return findings;
}

// This is the baseline that most tests edit: descriptor 1 is a compliant RGBA picture and
// descriptor 2 is compliant WAVE audio. A test changes one field at a time, so any finding can be
// traced to that change.
cpl::CompositionPlaylist compliant_app2e_cpl() {
    return cpl_with({entry(1, compliant_rgba()), entry(2, compliant_wave())});
}

// The baseline must stay clean under both ht_allowed settings. Because of this, the tests that run
// with false still see no finding from the untouched descriptors.
TEST(App2eComposition, CompliantCompositionDrawsNothing) {
    EXPECT_THAT(run(compliant_app2e_cpl(), true), IsEmpty());
    EXPECT_THAT(run(compliant_app2e_cpl(), false), IsEmpty());
}

TEST(App2eComposition, MixedColourSystemsDrawOneErrorWithSortedTexts) {
    auto bt2020 = compliant_cdci();
    bt2020.color_primaries = primaries(PK::Bt2020);
    bt2020.transfer_characteristic = transfer(TK::Bt2020);
    bt2020.coding_equations = equations(EK::Bt2020Ncl);
    auto unrecognised = compliant_rgba();
    unrecognised.transfer_characteristic = transfer(TK::Linear);
    auto cpl = cpl_with({entry(1, bt2020), entry(2, compliant_rgba()), entry(3, unrecognised),
                         entry(4, compliant_rgba())});
    // Only the homogeneity finding is kept, because the BT.2020 CDCI and the linear RGBA may draw
    // findings from other steps.
    std::vector<diagnostics::ValidationIssue> mixed;
    for (const auto& f : run(cpl)) {
        if (f.code == "ST2067-21:2023:7.2/HomogeneousImageEssence") mixed.push_back(f);
    }
    // A composition gets a single error however many descriptors disagree with one another.
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0].message,
              "Heterogeneous image essence: found 2 different color systems (COLOR.3 (BT.709 / "
              "BT.709 / BT.709), COLOR.5 (BT.2020 / BT.2020 / BT.2020 NCL)); all image essence in "
              "a composition shall use the same color system");
    EXPECT_EQ(mixed[0].severity, diagnostics::IssueSeverity::Error);
    EXPECT_EQ(mixed[0].category, diagnostics::Category::Video);
    // The expected location sets only the CPL Id, so the finding carries no segment, resource or
    // descriptor path.
    diagnostics::Location only_cpl;
    only_cpl.cpl_id = kCplId;
    EXPECT_EQ(mixed[0].location, only_cpl);

    // One system throughout, the unrecognised descriptor left out: nothing.
    cpl =
        cpl_with({entry(2, compliant_rgba()), entry(3, unrecognised), entry(4, compliant_cdci())});
    // The check runs finding by finding with EXPECT_NE, so the unrecognised descriptor may still
    // draw findings from other steps; it must not make the composition count as mixed.
    for (const auto& f : run(cpl)) EXPECT_NE(f.code, "ST2067-21:2023:7.2/HomogeneousImageEssence");
}

// The multiple-of-5 rule applies only when audio samples per edit unit are fractional. For
// example, 48000 × 1001 / 30000 = 1601.6, so a 1001-unit segment fails and a 1005-unit one passes.
// At 24000/1001 the same sum gives exactly 2002, so 1001 units pass.
TEST(App2eComposition, SegmentDurationMultipleOfFiveOnlyForFractionalAudio) {
    struct Case {
        types::EditRate edit_rate;
        types::EditRate audio;
        std::vector<cpl::Resource> resources;
        bool error;
    };
    // The cases built with this helper show that source_duration, when set, is the length that
    // counts. Intrinsic 1001 with source 1000 passes, and intrinsic 1000 with source 1001 fails.
    auto with_source = [](std::uint64_t intrinsic, std::uint64_t source) {
        auto r = resource_lasting(intrinsic, 1);
        r.source_duration = source;
        return r;
    };
    // At 60000/1001 the samples per unit are 48000 × 1001 / 60000 = 800.8, which is fractional, so
    // the rule applies. The case with 1000 and 5 passes because durations are summed over the
    // whole segment before the modulo is taken.
    const Case cases[] = {
        {{30000, 1001}, {48000, 1}, {resource_lasting(1001, 1)}, true},
        {{30000, 1001}, {48000, 1}, {resource_lasting(1005, 1)}, false},
        {{30000, 1001}, {48000, 1}, {resource_lasting(1000, 1), resource_lasting(5, 1)}, false},
        {{30000, 1001}, {48000, 1}, {with_source(1001, 1000)}, false},
        {{30000, 1001}, {48000, 1}, {with_source(1000, 1001)}, true},
        {{60000, 1001}, {48000, 1}, {resource_lasting(1001, 1)}, true},
        {{24000, 1001}, {48000, 1}, {resource_lasting(1001, 1)}, false},  // 2002 samples per frame
        {{24, 1}, {48000, 1}, {resource_lasting(1001, 1)}, false},
        {{25, 1}, {44100, 1}, {resource_lasting(1001, 1)}, false},  // 1764 samples per frame
        {{24, 1}, {44100, 1}, {resource_lasting(1001, 1)}, true},   // 1837.5
    };
    // Each case puts its resources in a second segment that follows a 10-unit segment. Since 10 is
    // a multiple of 5, the first segment never fires, so any error must carry segment index 1.
    for (const auto& c : cases) {
        auto wave = compliant_wave();
        wave.audio_sample_rate = c.audio;
        auto cpl = cpl_with({entry(1, compliant_rgba()), entry(2, wave)});
        cpl.edit_rate = c.edit_rate;
        cpl.segment_list.segment = {image_segment({resource_lasting(10, 1)}),
                                    image_segment(c.resources)};
        std::vector<diagnostics::ValidationIssue> found;
        for (const auto& f : run(cpl)) {
            if (f.code == "ST2067-21:2023:7.4/SegmentDurationMultiple") found.push_back(f);
        }
        // The cases have no names, so the edit rate and audio frequency label any failing
        // assertion.
        const std::string where = fmt::format("{}/{} with {} Hz", c.edit_rate.numerator,
                                              c.edit_rate.denominator, c.audio.numerator);
        ASSERT_EQ(found.size(), c.error ? 1u : 0u) << where;
        if (!c.error) continue;
        EXPECT_EQ(found[0].location.segment, 1u);
        EXPECT_EQ(found[0].category, diagnostics::Category::Timing);
    }

    // There is only one segment and it fails, so its finding comes first overall. Its message
    // counts segments from 1 ("Segment 1"), while location.segment counts from 0.
    auto wave = compliant_wave();
    auto cpl = cpl_with({entry(2, wave)});
    cpl.edit_rate = types::EditRate{30000, 1001};
    cpl.segment_list.segment = {image_segment({resource_lasting(1001, 1)})};
    const auto findings = run(cpl);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].message,
              "Segment 1 duration (1001 edit units) is not a multiple of 5; \u00a77.4 requires "
              "segment duration to be an integer multiple of 5/Composition Edit Rate when audio "
              "samples per edit unit is non-integer");
    EXPECT_EQ(findings[0].location.segment, 0u);

    // Durations near the 64-bit limit are summed without wrapping: UINT64_MAX is a multiple
    // of 5, and so is twice it, though not twice it modulo 2^64.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    cpl.segment_list.segment = {
        image_segment({resource_lasting(kMax, 1), resource_lasting(kMax, 1)})};
    EXPECT_THAT(run(cpl), IsEmpty());
    // Adding 1 gives 2·(2^64−1)+1 = 2^65−1 = 36893488147419103231. Because 2^4 ≡ 1 mod 5, 2^65 ≡ 2
    // and the sum ≡ 1, so the rule fires. The message prints the full 65-bit value.
    cpl.segment_list.segment = {image_segment(
        {resource_lasting(kMax, 1), resource_lasting(kMax, 1), resource_lasting(1, 1)})};
    const auto wide = run(cpl);
    ASSERT_THAT(finding_codes(wide), ElementsAre("ST2067-21:2023:7.4/SegmentDurationMultiple"));
    EXPECT_THAT(wide[0].message, HasSubstr("(36893488147419103231 edit units)"));
    // Played durations too: two of UINT64_MAX times UINT64_MAX pass 2^128 and the sum stops at
    // 2^128 - 1, a multiple of 5 (wrapping would leave 4).
    auto repeated = resource_lasting(kMax, 1);
    repeated.repeat_count = kMax;
    cpl.segment_list.segment = {image_segment({repeated, repeated})};
    EXPECT_THAT(run(cpl), IsEmpty());

    // No composition rate to divide by: the rule does not run.
    cpl.edit_rate = types::EditRate{0, 1};
    EXPECT_THAT(run(cpl), IsEmpty());
    // A missing edit rate behaves like the zero numerator above: no finding.
    cpl.edit_rate.reset();
    EXPECT_THAT(run(cpl), IsEmpty());
}

// QuantizationBits must be 16 or 24, and AudioSampleRate must equal 48000 Hz as a value. When
// AudioSampleRate is absent, no finding is drawn at all. A missing QuantizationBits is left to the
// required-field step.
TEST(App2eComposition, AudioQuantisationAndSampleRate) {
    struct Case {
        std::optional<std::uint32_t> bits;
        std::optional<types::EditRate> rate;
        std::vector<std::string> expected;
    };
    // This is the Id that entry(2, …) gives the WAVE descriptor, as the expected messages show.
    const std::string id = "00000000-0000-4000-8000-000000000002";
    // 96001/2 is 48000.5 Hz. It prints as 48000 but is refused, because the comparison is exact
    // and not made on the printed figure. A zero denominator is refused as well.
    const Case cases[] = {
        {16, types::EditRate{48000, 1}, {}},
        {24, std::nullopt, {}},
        {20,
         types::EditRate{48000, 1},
         {"ST2067-21:2023:6.5/QuantizationBits | WAVEPCMDescriptor " + id +
          " has QuantizationBits 20 but ST 2067-21 \u00a76.5 requires 16 or 24"}},
        {24,
         types::EditRate{96000, 1},
         {"ST2067-21:2023:6.5/AudioSampleRate | WAVEPCMDescriptor " + id +
          ": AudioSampleRate 96000/1 (96000 Hz) is not 48000 Hz"}},
        // The rate is compared as a value, not as a pair of numbers.
        {24, types::EditRate{96000, 2}, {}},
        {24, types::EditRate{144000, 3}, {}},
        {24,
         types::EditRate{44100, 1},
         {"ST2067-21:2023:6.5/AudioSampleRate | WAVEPCMDescriptor " + id +
          ": AudioSampleRate 44100/1 (44100 Hz) is not 48000 Hz"}},
        {24,
         types::EditRate{48000, 0},
         {"ST2067-21:2023:6.5/AudioSampleRate | WAVEPCMDescriptor " + id +
          ": AudioSampleRate 48000/0 (48000 Hz) is not 48000 Hz"}},
        {24,
         types::EditRate{96001, 2},
         {"ST2067-21:2023:6.5/AudioSampleRate | WAVEPCMDescriptor " + id +
          ": AudioSampleRate 96001/2 (48000 Hz) is not 48000 Hz"}},
    };
    // Every case sets bits, so value() in the failure message does not throw.
    for (const auto& c : cases) {
        auto wave = compliant_wave();
        wave.quantization_bits = c.bits;
        wave.audio_sample_rate = c.rate;
        const auto findings = run(cpl_with({entry(2, wave)}));
        EXPECT_THAT(code_and_message(findings), ElementsAreArray(c.expected)) << c.bits.value();
        // Audio findings use the slash path EssenceDescriptor/<Id>, not the bracketed form that
        // picture-descriptor rules use.
        for (const auto& f : findings) {
            EXPECT_EQ(f.category, diagnostics::Category::Audio);
            EXPECT_EQ(f.location.path, "EssenceDescriptor/" + id);
        }
    }
}

// The accepted pairs are the 2K, 4K and 8K tier sizes. Each near miss (1998, 1088, 858, 1716,
// 8192) must draw exactly one finding. Plain JPEG 2000 compression is set so that no profile
// resolution rule adds a second one.
TEST(App2eComposition, ImageDimensionsOfTheThreeTiers) {
    struct Case {
        std::uint32_t width, height;
        bool allowed;
    };
    const Case cases[] = {
        {1920, 1080, true},  {2048, 1080, true},  {3840, 2160, true},  {4096, 2160, true},
        {7680, 4320, true},  {1998, 1080, false}, {1920, 1088, false}, {2048, 858, false},
        {4096, 1716, false}, {8192, 4320, false},
    };
    for (const auto& c : cases) {
        auto d = compliant_cdci();
        d.stored_width = c.width;
        d.stored_height = c.height;
        d.picture_compression = codec(types::VideoCodec::Kind::Jpeg2000);  // no profile limits
        const auto findings = run(cpl_with({entry(1, d)}));
        EXPECT_EQ(findings.size(), c.allowed ? 0u : 1u) << c.width << "x" << c.height;
    }
    // This case keeps the compliant CDCI's profile compression, so width 1998 draws two findings.
    // The profile rule comes first, from the picture-descriptor step, and the tier rule second.
    // The printed 1998/2160 shows that the compliant CDCI is 2160 high.
    auto d = compliant_cdci();
    d.stored_width = 1998;
    EXPECT_THAT(code_and_message(run(cpl_with({entry(1, d)}))),
                ElementsAre("ST2067-21:2023:6.2.5/J2K-4K-Resolution | JPEG 2000 IMF 4K Profile "
                            "does not support image resolution (1998/2160); width must be "
                            "2049\u20134096, height 1\u20133112",
                            "ST2067-21:2023:5.2/Resolution | CDCI descriptor "
                            "00000000-0000-4000-8000-000000000001: StoredWidth\u00d7StoredHeight "
                            "1998\u00d72160 is not an allowed App2E image system dimension "
                            "(allowed tiers: 2K (Table 4), 4K (Table 5), 8K (Table 6))"));
}

// A rate passes only as one of these exact numerator/denominator pairs.
TEST(App2eComposition, FrameRatesAsExactPairs) {
    const types::EditRate allowed[] = {{24, 1}, {24000, 1001}, {25, 1}, {30, 1}, {30000, 1001},
                                       {48, 1}, {48000, 1001}, {50, 1}, {60, 1}, {60000, 1001}};
    for (const auto& rate : allowed) {
        auto d = compliant_rgba();
        d.sample_rate = rate;
        EXPECT_THAT(run(cpl_with({entry(1, d)})), IsEmpty()) << rate.numerator;
    }
    const std::string tail =
        " is not an allowed App2E frame rate (allowed: 24.000, 23.976, 25.000, 30.000, 29.970, "
        "48.000, 47.952, 50.000, 60.000, 59.940 fps)";
    struct Case {
        types::EditRate rate;
        std::string shown;
    };
    // 48/2 equals 24 fps but is still refused. 23976/1000 prints as 23.976, like 24000/1001, and
    // is refused too. Each rate prints as num/den followed by fps to three decimals.
    const Case refused[] = {
        {{23976, 1000}, "23976/1000 (23.976 fps)"},
        {{48, 2}, "48/2 (24.000 fps)"},
        {{120, 1}, "120/1 (120.000 fps)"},
        {{24001, 1000}, "24001/1000 (24.001 fps)"},
    };
    for (const auto& c : refused) {
        auto d = compliant_rgba();
        d.sample_rate = c.rate;
        EXPECT_THAT(code_and_message(run(cpl_with({entry(1, d)}))),
                    ElementsAre("ST2067-21:2023:5.2/FrameRate | RGBA descriptor "
                                "00000000-0000-4000-8000-000000000001: SampleRate " +
                                c.shown + tail));
    }
}

// Required-field findings follow the step's fixed field order: PictureCompression comes before
// ComponentDepth whatever order the fields were reset in. Removing sub_descriptors draws no
// Required- finding.
TEST(App2eComposition, RequiredFieldsInListOrder) {
    auto cdci = compliant_cdci();
    cdci.component_depth.reset();
    cdci.picture_compression.reset();
    cdci.sub_descriptors.reset();
    std::vector<diagnostics::ValidationIssue> required;
    for (const auto& f : run(cpl_with({entry(1, cdci)}))) {
        if (f.code.find("/Required-") != std::string::npos) required.push_back(f);
    }
    EXPECT_THAT(code_and_message(required),
                ElementsAre("ST2067-21:2023:6.2/Required-PictureCompression | CDCIDescriptor "
                            "00000000-0000-4000-8000-000000000001: required field "
                            "PictureCompression is missing",
                            "ST2067-21:2023:6.2/Required-ComponentDepth | CDCIDescriptor "
                            "00000000-0000-4000-8000-000000000001: required field ComponentDepth "
                            "is missing"));
    // Picture required fields are Encoding findings. The audio ones below are Audio findings and
    // cite §6.5, not §6.2.
    for (const auto& f : required) EXPECT_EQ(f.category, diagnostics::Category::Encoding);

    // A bare RGBA descriptor and an empty WAVE record on one entry list every required picture
    // field, then the two audio ones. ComponentDepth is absent from the list, so the CDCI
    // descriptor above is the only one that requires it.
    cpl::EssenceDescriptor bare = entry(7, cpl::RGBADescriptor{});
    bare.wave_pcm_descriptor = cpl::WAVEPCMDescriptor{};
    required.clear();
    for (const auto& f : run(cpl_with({bare}))) {
        if (f.code.find("/Required-") != std::string::npos) required.push_back(f);
    }
    EXPECT_THAT(finding_codes(required),
                ElementsAre("ST2067-21:2023:6.2/Required-StoredWidth",
                            "ST2067-21:2023:6.2/Required-StoredHeight",
                            "ST2067-21:2023:6.2/Required-SampleRate",
                            "ST2067-21:2023:6.2/Required-FrameLayout",
                            "ST2067-21:2023:6.2/Required-ColorPrimaries",
                            "ST2067-21:2023:6.2/Required-TransferCharacteristic",
                            "ST2067-21:2023:6.2/Required-PictureCompression",
                            "ST2067-21:2023:6.5/Required-ChannelCount",
                            "ST2067-21:2023:6.5/Required-QuantizationBits"));
    EXPECT_EQ(required.back().message,
              "WAVEPCMDescriptor 00000000-0000-4000-8000-000000000007: required field "
              "QuantizationBits is missing");
    EXPECT_EQ(required.back().category, diagnostics::Category::Audio);
}

// SeparateFields draws only the composition-wide interlace finding. The picture-descriptor
// FrameLayout rule does not fire for this value.
TEST(App2eComposition, InterlacedLayoutAndBothPathForms) {
    auto d = compliant_rgba();
    d.frame_layout = "SeparateFields";
    d.field_dominance = 1;
    const auto findings = run(cpl_with({entry(1, d)}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, "ST2067-21:2023:6.2.1/FrameLayoutInterlaced");
    EXPECT_EQ(findings[0].message,
              "RGBA descriptor 00000000-0000-4000-8000-000000000001: FrameLayout 'SeparateFields' "
              "is not permitted for App2E; all image systems (Tables 4-6) shall be FullFrame "
              "(progressive)");
    EXPECT_EQ(findings[0].suggestion, "Set FrameLayout to FullFrame (00h)");
    EXPECT_EQ(findings[0].location.path, "EssenceDescriptor/00000000-0000-4000-8000-000000000001");

    // The same descriptor through a picture rule: the bracketed path with the record name.
    d.frame_layout = "MixedFields";
    // MixedFields fires both rules. The picture-descriptor finding comes first with the bracketed
    // path and record name; the composition-wide one follows with the slash path.
    const auto both = run(cpl_with({entry(1, d)}));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].code, "ST2067-21:2023:6.2.1/FrameLayout");
    EXPECT_EQ(both[0].location.path,
              "EssenceDescriptor[00000000-0000-4000-8000-000000000001]/RGBADescriptor");
    EXPECT_EQ(both[1].code, "ST2067-21:2023:6.2.1/FrameLayoutInterlaced");
    EXPECT_EQ(both[1].location.path, "EssenceDescriptor/00000000-0000-4000-8000-000000000001");
}

// Only resources whose descriptor exists and is not DCTimedText are flagged. Resource 0 refers to
// descriptor 3, which is timed text, and passes. Resource 2 refers to an Id missing from the list,
// and resource 3 uses the builder's default; neither draws a finding here.
TEST(App2eComposition, CaptionAndNarrativeResourcesNeedTimedTextDescriptors) {
    auto cpl = cpl_with({entry(1, compliant_rgba()), entry(3, cpl::DCTimedTextDescriptor{})});
    auto& list = cpl.segment_list.segment[0].sequence_list;
    list.hearing_impaired_captions_sequence.push_back(
        sequence_of<cpl::HearingImpairedCaptionsSequence>(
            {resource_lasting(240, 3), resource_lasting(10, 1), resource_lasting(5, 0x999),
             resource_lasting(5)}));
    list.forced_narrative_sequence.push_back(
        sequence_of<cpl::ForcedNarrativeSequence>({resource_lasting(240, 1)}));
    // The copied segment repeats both sequences. Findings go segment by segment, and within a
    // segment caption findings come before narrative ones, so indexes 2 and 3 belong to segment 1.
    cpl.segment_list.segment.push_back(cpl.segment_list.segment[0]);
    const auto findings = run(cpl);
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].code, "ST2067-21:2025:5.6/HICTimedText");
    EXPECT_EQ(findings[0].message,
              "HearingImpairedCaptions resource 1 references descriptor "
              "'00000000-0000-4000-8000-000000000001' which is not a DCTimedTextDescriptor");
    EXPECT_EQ(findings[0].category, diagnostics::Category::Subtitle);
    EXPECT_EQ(findings[0].location.segment, 0u);
    EXPECT_EQ(findings[0].location.resource_id, "1");
    EXPECT_EQ(findings[1].code, "ST2067-21:2025:5.6/FNTimedText");
    EXPECT_EQ(findings[1].message,
              "ForcedNarrative resource 0 references descriptor "
              "'00000000-0000-4000-8000-000000000001' which is not a DCTimedTextDescriptor");
    EXPECT_EQ(findings[1].location.resource_id, "0");
    EXPECT_EQ(findings[2].location.segment, 1u);
    EXPECT_EQ(findings[3].location.segment, 1u);

    // A later descriptor with the same Id decides.
    cpl.essence_descriptor_list->essence_descriptor.push_back(
        entry(1, cpl::DCTimedTextDescriptor{}));
    // With two descriptors under Id 1, the appended DCTimedTextDescriptor is the one used, so no
    // timed-text finding remains in either segment.
    for (const auto& f : run(cpl)) EXPECT_EQ(f.code.find("TimedText"), std::string::npos);
}

// The same single Metadata finding comes back whether only ApplicationIdentification is unset or
// the whole ExtensionProperties is absent.
TEST(App2eComposition, ApplicationIdentificationRequired) {
    auto cpl = compliant_app2e_cpl();
    cpl.extension_properties->application_identification.reset();
    EXPECT_THAT(code_and_message(run(cpl)),
                ElementsAre("ST2067-21:2023:7.1/ApplicationIdentification | "
                            "ApplicationIdentification is required for App2E compositions"));
    cpl.extension_properties.reset();
    const auto findings = run(cpl);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].category, diagnostics::Category::Metadata);
    // The text is not compared here: that is the validators' own check.
    cpl.extension_properties = cpl::ExtensionProperties{};
    cpl.extension_properties->application_identification = "urn:other";
    // A value that is not App2E's own identifier still passes this step.
    EXPECT_THAT(run(cpl), IsEmpty());
}

// An empty input vector leaves its list unset, not present and empty. Each agency gets rating "R"
// and an unset third field.
cpl::Locale locale_with(std::vector<std::string> languages, std::vector<std::string> regions,
                        std::vector<std::string> agencies) {
    cpl::Locale locale;
    if (!languages.empty()) {
        locale.language_list = cpl::LanguageList{};
        for (auto& l : languages) locale.language_list->language.push_back({std::move(l)});
    }
    if (!regions.empty()) locale.region_list = cpl::RegionList{std::move(regions)};
    if (!agencies.empty()) {
        locale.content_maturity_rating_list = cpl::ContentMaturityRatingList{};
        for (auto& a : agencies) {
            locale.content_maturity_rating_list->content_maturity_rating.push_back(
                {std::move(a), "R", std::nullopt});
        }
    }
    return locale;
}

// An agency that is empty or only whitespace is reported as an empty Agency; this includes U+3000
// and a tab. A leading space or an embedded newline fails the URI test. A no-break space inside "a
// b" passes that test, so it is not counted there. Indexes count within each locale.
TEST(App2eComposition, RatingAgencies) {
    auto cpl = compliant_app2e_cpl();
    cpl.locale_list = cpl::LocaleList{};
    cpl.locale_list->locale = {
        locale_with({}, {}, {"http://www.mpaa.org/2003-ratings", "", "\u3000 \t"}),
        locale_with({}, {}, {" http://www.mpaa.org/2003-ratings", "urn:a\nb", "a\u00a0b"}),
    };
    EXPECT_THAT(code_and_message(run(cpl)),
                ElementsAre("ST2067-21:2023:7.1/ContentMaturityRating-Agency | "
                            "ContentMaturityRating[1] in Locale[0] has empty Agency",
                            "ST2067-21:2023:7.1/ContentMaturityRating-Agency | "
                            "ContentMaturityRating[2] in Locale[0] has empty Agency",
                            "ST2067-21:2023:7.1/ContentMaturityRating-Agency-URI | "
                            "ContentMaturityRating[0] in Locale[1] Agency ' "
                            "http://www.mpaa.org/2003-ratings' is not a valid xs:anyURI (contains "
                            "whitespace)",
                            "ST2067-21:2023:7.1/ContentMaturityRating-Agency-URI | "
                            "ContentMaturityRating[1] in Locale[1] Agency 'urn:a\nb' is not a "
                            "valid xs:anyURI (contains whitespace)"));
}

// Language tags must start with an ASCII letter, so "1en" and " fr" fail, while "zh-Hant" passes.
// An empty tag has its own code. A region must be two uppercase letters or three digits: "US" and
// "419" pass, and lowercase, three letters, four digits or mixed forms fail.
TEST(App2eComposition, LanguageTagsAndRegionCodes) {
    auto cpl = compliant_app2e_cpl();
    cpl.locale_list = cpl::LocaleList{};
    cpl.locale_list->locale = {
        locale_with({"en", "", "1en", " fr", "zh-Hant"}, {"US", "419", "us", "USA", "4190", "4A"},
                    {}),
    };
    const auto findings = run(cpl);
    EXPECT_THAT(code_and_message(findings),
                ElementsAre("ST2067-21:2023:5.3/EmptyLanguageTag | Locale[0]: empty language tag "
                            "in LanguageList",
                            "ST2067-21:2023:5.3/MalformedLanguageTag | Locale[0]: language tag "
                            "'1en' does not start with an ASCII letter (RFC 5646)",
                            "ST2067-21:2023:5.3/MalformedLanguageTag | Locale[0]: language tag ' "
                            "fr' does not start with an ASCII letter (RFC 5646)",
                            "ST2067-21:2023:5.3/RegionCode | Locale[0]: region 'us' is not a valid "
                            "BCP 47 region subtag (expected 2-letter ISO 3166-1 or 3-digit UN "
                            "M.49)",
                            "ST2067-21:2023:5.3/RegionCode | Locale[0]: region 'USA' is not a "
                            "valid BCP 47 region subtag (expected 2-letter ISO 3166-1 or 3-digit "
                            "UN M.49)",
                            "ST2067-21:2023:5.3/RegionCode | Locale[0]: region '4190' is not a "
                            "valid BCP 47 region subtag (expected 2-letter ISO 3166-1 or 3-digit "
                            "UN M.49)",
                            "ST2067-21:2023:5.3/RegionCode | Locale[0]: region '4A' is not a "
                            "valid BCP 47 region subtag (expected 2-letter ISO 3166-1 or 3-digit "
                            "UN M.49)"));
    // Locale findings are Warnings, unlike the Errors from the other steps.
    for (const auto& f : findings) EXPECT_EQ(f.severity, diagnostics::IssueSeverity::Warning);
}

// One fault per step, given in reverse list order: the findings come step by step.
TEST(App2eComposition, StepsRunInTheirFixedOrder) {
    // The CDCI carries six faults on its own: BT.2020 colour, width 1998, a missing
    // ComponentDepth, separate fields, and a 1001-unit resource that refers to it in a 30000/1001
    // composition. Its own 30000/1001 sample rate is allowed.
    auto cdci = compliant_cdci();
    cdci.color_primaries = primaries(PK::Bt2020);
    cdci.transfer_characteristic = transfer(TK::Bt2020);
    cdci.coding_equations = equations(EK::Bt2020Ncl);
    cdci.stored_width = 1998;
    cdci.sample_rate = types::EditRate{30000, 1001};
    cdci.frame_layout = "SeparateFields";
    cdci.field_dominance = 1;
    cdci.component_depth.reset();
    auto wave = compliant_wave();
    wave.quantization_bits = 20;
    wave.audio_sample_rate = types::EditRate{44100, 1};
    auto rgba = compliant_rgba();
    // 25/2 is not one of the accepted pairs, so the RGBA adds the only FrameRate finding.
    rgba.sample_rate = types::EditRate{25, 2};
    // The WAVE entry is listed first, yet its findings come after the colour and duration steps.
    // This shows that order follows the steps and not the descriptor list.
    auto cpl = cpl_with({entry(3, wave), entry(2, cdci), entry(1, rgba)});
    cpl.edit_rate = types::EditRate{30000, 1001};
    cpl.segment_list.segment[0].sequence_list.forced_narrative_sequence.push_back(
        sequence_of<cpl::ForcedNarrativeSequence>({resource_lasting(240, 3)}));
    cpl.segment_list.segment[0].sequence_list.main_image_sequence[0].resource_list.resource = {
        resource_lasting(1001, 2)};
    cpl.extension_properties.reset();
    cpl.locale_list = cpl::LocaleList{{locale_with({"9"}, {"xx"}, {""})}};
    // With ht_allowed false there is still no HT finding, because the CDCI keeps its compliant
    // compression. ComponentDepth is reported twice, once by a picture rule and once as a required
    // field, each in its own step's place.
    EXPECT_THAT(
        finding_codes(run(cpl, false)),
        ElementsAre("ST2067-21:2023:6.2.5/J2K-4K-Resolution", "ST2067-21:2023:6.4/ComponentDepth",
                    "ST2067-21:2023:7.2/HomogeneousImageEssence",
                    "ST2067-21:2023:7.4/SegmentDurationMultiple",
                    "ST2067-21:2023:6.5/QuantizationBits", "ST2067-21:2023:5.2/Resolution",
                    "ST2067-21:2023:5.2/FrameRate", "ST2067-21:2023:6.5/AudioSampleRate",
                    "ST2067-21:2023:6.2/Required-ComponentDepth",
                    "ST2067-21:2023:6.2.1/FrameLayoutInterlaced", "ST2067-21:2025:5.6/FNTimedText",
                    "ST2067-21:2023:7.1/ApplicationIdentification",
                    "ST2067-21:2023:7.1/ContentMaturityRating-Agency",
                    "ST2067-21:2023:5.3/MalformedLanguageTag", "ST2067-21:2023:5.3/RegionCode"));
}

}  // namespace
}  // namespace pelvane::constraints
