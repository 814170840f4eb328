// The essence-descriptor checks of the core validators: SourceEncoding resolution, the empty
// list, WAVE PCM channel counts and soundfield labels, timed-text descriptors, the signature
// notice and descriptors no resource uses.
#include "core/constraints/descriptor_checks.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constraints/core_validators.hpp"
#include "core/constraints/cpl_builder_for_test.hpp"
#include "core/cpl/reader.hpp"

namespace pelvane::constraints {
namespace {
// Named: the module's test files compile as one unit, where these helpers' names recur.
namespace descriptor_checks {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace testing;
using Cpl = cpl::CompositionPlaylist;

// One row of a table test. change mutates a fresh compliant CPL, and expected is the complete
// list, in order, of finding lines that contain the code part.
struct Case {
    std::string_view name;
    std::function<void(Cpl&)> change;
    std::vector<std::string> expected;
};

// Each case starts from its own compliant_cpl(), so no change leaks into the next. The 2013 core
// validator runs and its lines are filtered by code_part. ElementsAreArray demands the same count
// and order, and the case name is printed on failure.
void expect_cases(std::span<const Case> cases, std::string_view code_part) {
    for (const auto& c : cases) {
        Cpl cpl = compliant_cpl();
        c.change(cpl);
        EXPECT_THAT(lines_with(CoreConstraints2013{}.validate_cpl(cpl), code_part),
                    ElementsAreArray(c.expected))
            << c.name;
    }
}

// Returns the WAVE PCM part of the second descriptor in the compliant CPL. at(1) throws
// std::out_of_range if the list has fewer than two entries, and the optional is dereferenced
// without a check.
cpl::WAVEPCMDescriptor& wave(Cpl& cpl) {
    return *cpl.essence_descriptor_list->essence_descriptor.at(1).wave_pcm_descriptor;
}

TEST(DescriptorChecks, SourceEncodingResolvesInDisplayForm) {
    const std::string unresolved =
        "Error ST2067-3:2013:6.4.2/SourceEncodingUnresolved: MainAudio resource 0: SourceEncoding "
        "'{}' does not match any EssenceDescriptor Id";
    const Case cases[] = {
        {"read from upper case with the URN prefix",
         [](Cpl& cpl) {
             // The Id is rebuilt from upper-case text with the URN prefix. The case expects no
             // finding, so once rendered in display form it must equal an existing descriptor Id.
             image_resource(cpl).source_encoding = *types::ImfUuid::parse(
                 "urn:uuid:" + std::string("000000D1-0000-4000-8000-0000000000D1"));
         },
         {}},
        {"unknown descriptor",
         [](Cpl& cpl) { audio_resource(cpl).source_encoding = uuid(0xee); },
         {fmt::format(fmt::runtime(unresolved), uuid_text(0xee))}},
        {"no list",
         [](Cpl& cpl) { cpl.essence_descriptor_list.reset(); },
         {fmt::format("Error ST2067-3:2013:6.4.2/SourceEncodingNoEssenceDescriptorList: MainImage "
                      "resource 0: SourceEncoding '{}' present but EssenceDescriptorList is absent",
                      uuid_text(kImageDescriptor)),
          fmt::format("Error ST2067-3:2013:6.4.2/SourceEncodingNoEssenceDescriptorList: MainAudio "
                      "resource 0: SourceEncoding '{}' present but EssenceDescriptorList is absent",
                      uuid_text(kAudioDescriptor))}},
        {"the second resource of an ISXD sequence",
         [](Cpl& cpl) {
             // Adds an ISXD sequence of two resources. The first resolves and the second does not,
             // so the message names "ISXD resource 1", showing that the index counts within the
             // sequence.
             auto first = resource(0xf0, 240);
             first.source_encoding = uuid(kImageDescriptor);
             auto second = resource(0xf1, 240);
             second.source_encoding = uuid(0xef);
             cpl.segment_list.segment[0].sequence_list.isxd_sequence.push_back(
                 sequence<cpl::ISXDSequence>(0x3b, 0x7b, {first, second}));
         },
         {fmt::format("Error ST2067-3:2013:6.4.2/SourceEncodingUnresolved: ISXD resource 1: "
                      "SourceEncoding '{}' does not match any EssenceDescriptor Id",
                      uuid_text(0xef))}},
    };
    // The filter "6.4.2/SourceEncoding" catches both the Unresolved and the
    // NoEssenceDescriptorList codes. The "no list" case also fixes their order: MainImage before
    // MainAudio, following the sequence-kind loop.
    expect_cases(cases, "6.4.2/SourceEncoding");
}

// The bad SourceEncoding sits in the audio resource of the added second segment. The location must
// carry segment 1 and resource_id "0", the resource's index as text, and nothing else. ASSERT_EQ
// on the size shows the extra segment draws no other finding.
TEST(DescriptorChecks, SourceEncodingLocationNamesSegmentAndResource) {
    Cpl cpl = compliant_cpl();
    cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0));
    audio_resource(cpl, 1).source_encoding = uuid(0xee);
    const auto findings = CoreConstraints2013{}.validate_cpl(cpl);
    ASSERT_EQ(findings.size(), 1u);
    diagnostics::Location expected;
    expected.cpl_id = cpl.id;
    expected.segment = 1;
    expected.resource_id = "0";
    EXPECT_EQ(findings[0].location, expected);
}

// Under the 2016 validator, removing the list gives one NoEssenceDescriptorList error per resource
// plus that edition's own EssenceDescriptorList finding. The empty-list check stays silent because
// the list is absent.
TEST(DescriptorChecks, NoDescriptorListWithASourceEncoding) {
    Cpl cpl = compliant_cpl();
    cpl.essence_descriptor_list.reset();
    EXPECT_THAT(codes(CoreConstraints2016{}.validate_cpl(cpl)),
                ElementsAre("ST2067-3:2013:6.4.2/SourceEncodingNoEssenceDescriptorList",
                            "ST2067-3:2013:6.4.2/SourceEncodingNoEssenceDescriptorList",
                            "ST2067-2:2016:6.4.2/EssenceDescriptorList"));
}

// Resources keep their SourceEncodings, so Unresolved findings also occur. The "List" filter keeps
// only the empty-list line, since the Unresolved messages never contain that word.
TEST(DescriptorChecks, EmptyDescriptorList) {
    Cpl cpl = compliant_cpl();
    cpl.essence_descriptor_list->essence_descriptor.clear();
    EXPECT_THAT(lines_with(CoreConstraints2013{}.validate_cpl(cpl), "List"),
                ElementsAre("Error ST2067-3:2013:6.4.2/EssenceDescriptorListEmpty: "
                            "EssenceDescriptorList is present but contains no EssenceDescriptors"));
}

TEST(DescriptorChecks, WavePcmChannelsAndSoundfieldGroup) {
    const std::string id = uuid_text(kAudioDescriptor);
    // Returns a change that parses text into the soundfield group's MCATagSymbol. The mismatch
    // helper writes the symbol in its display form, for example "sg51" shown as "5.1".
    auto symbol = [](std::string_view text) {
        return [=](Cpl& cpl) {
            wave(cpl).sub_descriptors->soundfield_group_label_sub_descriptor->mca_tag_symbol =
                types::McaTagSymbol::parse(text);
        };
    };
    auto mismatch = [&](std::uint32_t channels, std::string_view shown, std::uint32_t expected) {
        return fmt::format(
            "Error ST2067-2:2013:ST377-4/SoundfieldChannelCount: WAVEPCMDescriptor "
            "{} has ChannelCount {} but MCATagSymbol '{}' expects {} channels",
            id, channels, shown, expected);
    };
    // The baseline CPL has 2 channels and a stereo group, so the empty change draws nothing. LFE
    // and an unknown symbol also draw nothing, because their expected count is 0.
    const Case cases[] = {
        {"stereo labelled stereo", [](Cpl&) {}, {}},
        {"stereo labelled 5.1", symbol("sg51"), {mismatch(2, "5.1", 6)}},
        {"stereo labelled 7.1", symbol("sg71"), {mismatch(2, "7.1", 8)}},
        {"stereo labelled 7.1 DS", symbol("sg71DS"), {mismatch(2, "7.1 DS", 8)}},
        {"stereo labelled mono", symbol("sgMono"), {mismatch(2, "Mono", 1)}},
        {"stereo labelled LFE", symbol("LFE"), {}},
        {"unknown symbol", symbol("sgXYZ"), {}},
        {"six channels of 5.1",
         [&](Cpl& cpl) {
             // Applies the 5.1 symbol and then sets 6 channels, so the counts agree and no finding
             // is expected.
             symbol("sg51")(cpl);
             wave(cpl).channel_count = 6;
         },
         {}},
        {"SampleRate instead of AudioSampleRate",
         [](Cpl& cpl) {
             // A SampleRate alone satisfies the rate rule, so this case expects no finding.
             wave(cpl).audio_sample_rate.reset();
             wave(cpl).sample_rate = types::EditRate{48000, 1};
         },
         {}},
        {"no rate at all, then the next rule",
         [](Cpl& cpl) {
             // Removing AudioSampleRate with no SampleRate set gives the rate warning. The zero
             // count then still draws its Error, which shows the rate rule does not stop later
             // rules.
             wave(cpl).audio_sample_rate.reset();
             wave(cpl).channel_count = 0;
         },
         {fmt::format("Warning ST2067-2:2013:ST377-4/AudioSampleRate: WAVEPCMDescriptor {} has no "
                      "AudioSampleRate or SampleRate",
                      id),
          fmt::format("Error ST2067-2:2013:ST377-4/ChannelCount: WAVEPCMDescriptor {} has "
                      "ChannelCount of 0",
                      id)}},
        {"no ChannelCount and no SubDescriptors",
         [](Cpl& cpl) {
             // A missing ChannelCount ends the checks before SubDescriptors is looked at, so its
             // absence adds no second line.
             wave(cpl).channel_count.reset();
             wave(cpl).sub_descriptors.reset();
         },
         {fmt::format("Warning ST2067-2:2013:ST377-4/ChannelCount: WAVEPCMDescriptor {} has no "
                      "ChannelCount",
                      id)}},
        {"no SubDescriptors",
         [](Cpl& cpl) { wave(cpl).sub_descriptors.reset(); },
         {fmt::format("Warning ST2067-2:2013:ST377-4/MCASubDescriptors: WAVEPCMDescriptor {} (2 "
                      "channels) has no SubDescriptors; MCA labels are recommended for audio "
                      "channel identification",
                      id)}},
        {"no soundfield group",
         [](Cpl& cpl) { wave(cpl).sub_descriptors->soundfield_group_label_sub_descriptor.reset(); },
         {fmt::format("Warning ST2067-2:2013:ST377-4/SoundfieldGroup: WAVEPCMDescriptor {} (2 "
                      "channels) has SubDescriptors but no SoundfieldGroupLabelSubDescriptor",
                      id)}},
        {"no symbol",
         [](Cpl& cpl) {
             wave(cpl)
                 .sub_descriptors->soundfield_group_label_sub_descriptor->mca_tag_symbol.reset();
         },
         {fmt::format("Warning ST2067-2:2013:ST377-4/MCATagSymbol: "
                      "SoundfieldGroupLabelSubDescriptor for {} is missing MCATagSymbol",
                      id)}},
    };
    expect_cases(cases, "ST377-4/");
}

// A zero ChannelCount gives exactly one finding, in the Audio category. Its location holds only
// the CPL Id and the path "EssenceDescriptor/<id>", with no segment or resource.
TEST(DescriptorChecks, WavePcmFindingsCarryTheDescriptorPath) {
    Cpl cpl = compliant_cpl();
    wave(cpl).channel_count = 0;
    const auto findings = CoreConstraints2013{}.validate_cpl(cpl);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].category, diagnostics::Category::Audio);
    diagnostics::Location expected;
    expected.cpl_id = cpl.id;
    expected.path = "EssenceDescriptor/" + uuid_text(kAudioDescriptor);
    EXPECT_EQ(findings[0].location, expected);
}

TEST(DescriptorChecks, TimedTextRateAndLanguages) {
    const std::string id = uuid_text(0xd3);
    // Returns a change that appends a new descriptor with Id uuid(0xd3), the given rate and tags.
    // No resource references it, so it also draws a Dangling finding, which the "TimedText" filter
    // leaves out.
    auto timed_text = [](std::optional<types::EditRate> rate, std::vector<std::string> tags) {
        return [=](Cpl& cpl) {
            cpl::EssenceDescriptor descriptor;
            descriptor.id = uuid(0xd3);
            descriptor.dc_timed_text_descriptor.emplace();
            descriptor.dc_timed_text_descriptor->sample_rate = rate;
            for (const auto& tag : tags) {
                descriptor.dc_timed_text_descriptor->rfc5646_language_tag_list.push_back({tag});
            }
            cpl.essence_descriptor_list->essence_descriptor.push_back(descriptor);
        };
    };
    const types::EditRate rate{24, 1};
    // "fr-CA" passes because only the first character is checked. An empty tag draws only the
    // empty-tag warning, not the malformed one as well.
    const Case cases[] = {
        {"rate and good tags", timed_text(rate, {"en", "fr-CA"}), {}},
        {"a tag starting with a digit",
         timed_text(rate, {"en", "1x"}),
         {fmt::format("Warning ST2067-2:2013:10/TimedText-MalformedLanguageTag: "
                      "DCTimedTextDescriptor {}: language tag '1x' does not start with an ASCII "
                      "letter (RFC 5646 primary subtag)",
                      id)}},
        {"no rate and an empty tag",
         timed_text(std::nullopt, {""}),
         {fmt::format("Warning ST2067-2:2013:10/TimedText-SampleRate: DCTimedTextDescriptor {}: "
                      "SampleRate is missing; should be present for frame-accurate subtitle "
                      "timing",
                      id),
          fmt::format("Warning ST2067-2:2013:10/TimedText-EmptyLanguageTag: "
                      "DCTimedTextDescriptor {}: empty language tag in RFC5646LanguageTagList",
                      id)}},
    };
    expect_cases(cases, "TimedText");
}

// First, signature and signer flags on the compliant CPL, outside the Imf2016 namespace, give the
// 2016 validator no lines at all. Then, with the namespace switched to Imf2016 and the flags
// cleared, even the 2013 validator gives the Info notice. It follows the namespace alone.
TEST(DescriptorChecks, SignatureNoticeForEvery2016Cpl) {
    Cpl cpl = compliant_cpl();
    cpl.has_signature = true;
    cpl.has_signer = true;
    EXPECT_THAT(lines(CoreConstraints2016{}.validate_cpl(cpl)), IsEmpty());
    cpl.namespace_.value = cpl::CplNamespace::Imf2016{};
    cpl.has_signature = false;
    cpl.has_signer = false;
    const auto findings = CoreConstraints2013{}.validate_cpl(cpl);
    EXPECT_THAT(lines(findings),
                ElementsAre("Info ST2067-2:2013:8/DigitalSignature: Digital signature validation "
                            "(ST 2067-2 §8) is not currently performed; Signer/Signature XML "
                            "elements are not parsed"));
    EXPECT_EQ(findings.at(0).category, diagnostics::Category::Security);
}

TEST(DescriptorChecks, UnreferencedDescriptors) {
    auto dangling = [](std::uint64_t id) {
        return fmt::format(
            "Error ST2067-2:2013:6.4.2/DanglingEssenceDescriptor: EssenceDescriptor "
            "{} is present in EssenceDescriptorList but not referenced by any "
            "Resource's SourceEncoding (ST 2067-2 §6.4.2)",
            uuid_text(id));
    };
    // A descriptor is used when any model sequence references it: an ISXD resource counts, and so
    // does a resource in any segment. Clearing all segments leaves both descriptors dangling, in
    // list order.
    const Case cases[] = {
        {"audio descriptor unused",
         [](Cpl& cpl) { audio_resource(cpl).source_encoding.reset(); },
         {dangling(kAudioDescriptor)}},
        {"used only by an ISXD resource",
         [](Cpl& cpl) {
             audio_resource(cpl).source_encoding.reset();
             auto isxd = resource(0xf0, 240);
             isxd.source_encoding = uuid(kAudioDescriptor);
             cpl.segment_list.segment[0].sequence_list.isxd_sequence.push_back(
                 sequence<cpl::ISXDSequence>(0x3b, 0x7b, {isxd}));
         },
         {}},
        {"used in a later segment only",
         [](Cpl& cpl) {
             cpl.segment_list.segment.push_back(segment(0x5e2, 0xb0));
             audio_resource(cpl).source_encoding.reset();
         },
         {}},
        {"no segments",
         [](Cpl& cpl) { cpl.segment_list.segment.clear(); },
         {dangling(kImageDescriptor), dangling(kAudioDescriptor)}},
    };
    expect_cases(cases, "Dangling");
}

TEST(DescriptorChecks, ExpectedChannelCounts) {
    using Kind = types::McaTagSymbol::Kind;
    // Lists the eight Kind values tested here with their counts. The kind is cast to int so a
    // failure message shows which one broke.
    const std::pair<Kind, std::uint32_t> cases[] = {
        {Kind::Sg51, 6},   {Kind::Sg71, 8}, {Kind::Sg71Ds, 8}, {Kind::SgSt, 2},
        {Kind::SgMono, 1}, {Kind::Iab, 0},  {Kind::Lfe, 0},    {Kind::Other, 0},
    };
    for (auto [kind, count] : cases) {
        EXPECT_EQ(expected_channel_count({kind, {}}), count) << static_cast<int>(kind);
    }
}

}  // namespace descriptor_checks
}  // namespace
}  // namespace pelvane::constraints

namespace pelvane::constraints {
namespace {
namespace descriptor_checks {

// A 2013 CPL text with one descriptor, used only from a sequence kind the model does not keep.
std::string cpl_text(std::string_view sequence) {
    // Builds a complete 2013 CPL with one descriptor, uuid(0xd9), and places the given sequence
    // text inside the SequenceList. Placeholder {0} serves as both the CPL Id and the segment Id.
    return fmt::format(
        R"(<CompositionPlaylist xmlns="http://www.smpte-ra.org/schemas/2067-3/2013">
  <Id>urn:uuid:{0}</Id><IssueDate>2024-01-01T00:00:00Z</IssueDate>
  <ContentTitle>T</ContentTitle><ContentKind>feature</ContentKind>
  <EssenceDescriptorList><EssenceDescriptor><Id>urn:uuid:{1}</Id></EssenceDescriptor>
  </EssenceDescriptorList>
  <EditRate>24 1</EditRate>
  <SegmentList><Segment><Id>urn:uuid:{0}</Id><SequenceList>
    {2}
  </SequenceList></Segment></SegmentList>
</CompositionPlaylist>)",
        uuid_text(1), uuid_text(0xd9), sequence);
}

// The sequence element carries a namespace prefix, and its SourceEncoding has spaces on both
// sides. Both must survive the text scan for the descriptor to count as referenced.
constexpr std::string_view kSadmSequence = R"(
    <sadm:MGASADMSignalSequence xmlns:sadm="http://www.smpte-ra.org/ns/2067-203/2022">
      <Id>urn:uuid:00000002-0000-4000-8000-000000000002</Id>
      <TrackId>urn:uuid:00000003-0000-4000-8000-000000000003</TrackId>
      <ResourceList><Resource>
        <Id>urn:uuid:00000004-0000-4000-8000-000000000004</Id>
        <IntrinsicDuration>24</IntrinsicDuration>
        <SourceEncoding> urn:uuid:000000D9-0000-4000-8000-0000000000D9 </SourceEncoding>
        <TrackFileId>urn:uuid:00000005-0000-4000-8000-000000000005</TrackFileId>
      </Resource></ResourceList>
    </sadm:MGASADMSignalSequence>)";

// A real S-ADM sequence leaves no dangling descriptor. The same sequence inside an XML comment, or
// no sequence at all, leaves exactly one.
TEST(DescriptorChecks, DescriptorsUsedBySequencesOutsideTheModelAreReferenced) {
    const struct {
        std::string_view name;
        std::string text;
        std::size_t dangling;
    } cases[] = {
        {"S-ADM sequence", cpl_text(kSadmSequence), 0},
        {"commented out", cpl_text(fmt::format("<!-- {} -->", kSadmSequence)), 1},
        {"no sequence", cpl_text(""), 1},
    };
    for (const auto& c : cases) {
        auto cpl = cpl::parse_cpl(c.text);
        // ASSERT_TRUE stops the test at the first text that fails to parse, printing the case name
        // and the reader's message.
        ASSERT_TRUE(cpl.has_value()) << c.name << ": " << cpl.error().message();
        EXPECT_EQ(lines_with(CoreConstraints2013{}.validate_cpl(*cpl), "Dangling").size(),
                  c.dangling)
            << c.name;
    }
}

}  // namespace descriptor_checks
}  // namespace
}  // namespace pelvane::constraints
