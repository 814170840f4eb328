/*
 * Tests feed check_audio hand-written RegXML fragments and compare the codes or full messages of
 * the findings, in order. wave() wraps sub-descriptors made by label() and kGroup in a conforming
 * stereo WAVE descriptor, and edit() changes that text by exact substring replacement, failing
 * when a target is absent. Every table case also requires check_timed_text to find nothing and
 * every finding to be located at kPath. Further tests pin the ChannelAssignment register rules,
 * each message's text and the bound on missing-channel findings.
 */
#include "core/mxf/audio_checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/mxf/timed_text_checks.hpp"
#include "core/types/text.hpp"

namespace pelvane::mxf_checks {
namespace {
// A scope of its own: neighbouring test files, compiled in the same unit, use the same names.
namespace audio_checks {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Every finding's location must equal this path, and the expected messages quote it exactly as
// written.
const std::filesystem::path kPath = "/pkg/AUDIO.mxf";

// Both links get a "urn:uuid:" prefix, so a group argument of "0000000g" matches kGroup's
// MCALinkID.
std::string label(std::string_view channel, std::string_view link, std::string_view group) {
    return fmt::format(
        "<r0:AudioChannelLabelSubDescriptor xmlns:r0=\"urn:r0\">"
        "<r1:MCALinkID>urn:uuid:{}</r1:MCALinkID>"
        "<r1:MCAChannelID>{}</r1:MCAChannelID>"
        "<r1:SoundfieldGroupLinkID>urn:uuid:{}</r1:SoundfieldGroupLinkID>"
        "</r0:AudioChannelLabelSubDescriptor>\n",
        link, channel, group);
}

// Holds all four fields check_group_fields looks for, plus the only RFC5646SpokenLanguage in the
// conforming text. Fragments built without kGroup therefore also draw the language finding.
constexpr std::string_view kGroup =
    "<r0:SoundfieldGroupLabelSubDescriptor xmlns:r0=\"urn:r0\">"
    "<r1:MCALinkID>urn:uuid:0000000g</r1:MCALinkID>"
    "<r1:MCATitle>Feature</r1:MCATitle>"
    "<r1:MCATitleVersion>1</r1:MCATitleVersion>"
    "<r1:MCAAudioContentKind>PRM</r1:MCAAudioContentKind>"
    "<r1:MCAAudioElementKind>FCMP</r1:MCAAudioElementKind>"
    "<r1:RFC5646SpokenLanguage>en</r1:RFC5646SpokenLanguage>"
    "</r0:SoundfieldGroupLabelSubDescriptor>\n";

// A conforming stereo WAVE descriptor written as the builder writes one: channel labels
// first, then the soundfield group, all inside SubDescriptors.
std::string wave(std::string_view sub_descriptors) {
    // Every value passes: 48000/1, two channels, 24 bits, a layout label under 04020210.04, and a
    // container label whose byte at index 14 is 02.
    return fmt::format(
        "<r0:WAVEPCMDescriptor xmlns:r0=\"urn:r0\">\n"
        "<r1:AudioSampleRate xmlns:r1=\"urn:r1\">48000/1</r1:AudioSampleRate>\n"
        "<r1:ChannelCount>2</r1:ChannelCount>\n"
        "<r1:QuantizationBits>24</r1:QuantizationBits>\n"
        "<r1:ChannelAssignment>urn:smpte:ul:060e2b34.0401010d.04020210.04010000"
        "</r1:ChannelAssignment>\n"
        "<r1:SubDescriptors>\n{}</r1:SubDescriptors>\n"
        "<r1:ContainerFormat>urn:smpte:ul:060e2b34.04010101.0d010301.02060200"
        "</r1:ContainerFormat>\n"
        "</r0:WAVEPCMDescriptor>\n",
        sub_descriptors);
}

// Channels 1 and 2 each carry their own link and point at the group, which follows them.
const std::string kStereo =
    label("1", "0000000a", "0000000g") + label("2", "0000000b", "0000000g") + std::string(kGroup);

// The text with each `from` replaced by its `to`; a `from` that is not there fails the test.
std::string edit(std::string text,
                 std::initializer_list<std::pair<std::string, std::string>> edits) {
    // Edits apply in the order given, each to the first occurrence only, so a later edit sees the
    // text the earlier ones produced.
    for (const auto& [from, to] : edits) {
        const auto at = text.find(from);
        // EXPECT rather than ASSERT: a missing target is reported and the case goes on with the
        // text unchanged.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// Keeps the findings' order, so ElementsAreArray also checks the order of the checks.
std::vector<std::string> codes(const std::vector<diagnostics::ValidationIssue>& findings) {
    std::vector<std::string> out;
    for (const auto& issue : findings) out.push_back(issue.code);
    return out;
}

// Keeps finding order; MessagesAsWritten compares these against full texts, one by one.
std::vector<std::string> messages(const std::vector<diagnostics::ValidationIssue>& findings) {
    std::vector<std::string> out;
    for (const auto& issue : findings) out.push_back(issue.message);
    return out;
}

// Short names of the codes, for the tables.
constexpr const char* kNotWave = "ST2067-2:2016:5.3.4.1/SoundDescriptorNotWAVEPCM";
// These strings are compared with issue.code, so they must equal the codes from_code gives.
constexpr const char* kRate = "ST2067-2:2016:5.3.2.2/AudioSampleRateUnsupported";
constexpr const char* kBits = "ST2067-2:2016:5.3.2.3/QuantizationBitsNot24";
constexpr const char* kLabels = "ST2067-2:2016:5.3.6.2/ChannelLabelCountMismatch";
constexpr const char* kGroups = "ST2067-2:2016:5.3.6.3/SoundFieldGroupLabelCount";
constexpr const char* kLinks = "ST377-4:2012:6.3.2/MCALinkIDMissing";
constexpr const char* kGroupLink = "ST377-4:2012:6.3.2/SoundfieldGroupLinkIDMismatch";
constexpr const char* kChannel = "ST2067-2:2016:5.3.6.2/MCAChannelIDMissing";
constexpr const char* kLayout = "ST2067-2:2016:5.3.4.2/ChannelAssignmentNotMCA";
constexpr const char* kWrap = "ST2067-2:2016:5.3.3/AudioNotClipWrapped";
constexpr const char* kLanguage = "ST2067-2:2016:5.3/RFC5646SpokenLanguageMissing";
constexpr const char* kTitle = "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitle";
constexpr const char* kTitleVersion =
    "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitleVersion";
constexpr const char* kContentKind =
    "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioContentKind";
constexpr const char* kElementKind =
    "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCAAudioElementKind";

// expected codes are listed in the order run draws them.
struct AudioCase {
    const char* name;
    std::string fragment;
    std::vector<std::string> codes;
};

// Each row starts from the conforming fragment and crosses one check's boundary, or stays just
// inside it.
TEST(AudioChecks, CodesDrawnByEachBoundary) {
    const std::string ok = wave(kStereo);
    // Including the closing tag keeps the edit from touching any other "48000/1" in the text.
    const std::string rate = "48000/1</r1:AudioSampleRate>";
    // Labels for channels 1, 2, 2, 4, 5 and 6: six labels match a ChannelCount of 6, but channel 3
    // is missing, so only kChannel is drawn.
    const std::string six = label("1", "a1", "0000000g") + label("2", "a2", "0000000g") +
                            label("2", "a3", "0000000g") + label("4", "a4", "0000000g") +
                            label("5", "a5", "0000000g") + label("6", "a6", "0000000g") +
                            std::string(kGroup);
    // Rows follow run's check order. The AES3 row also sets 16 bits yet draws only kNotWave, since
    // run stops early. The two-group row passes the link count, because its four links match two
    // labels plus two groups. The group without MCALinkID draws kLinks, with two links for three
    // sub-descriptors, but no kGroupLink, since no group link is known. The short container label
    // is unreadable, so it draws nothing.
    const AudioCase cases[] = {
        {"conforming stereo", ok, {}},
        {"no audio at all", "<r0:CDCIDescriptor><r1:ChannelCount>2</r1:ChannelCount>", {}},
        {"another sound descriptor draws only the descriptor-kind finding",
         edit(ok, {{"WAVEPCMDescriptor xmlns", "AES3PCMDescriptor xmlns"},
                   {"/r0:WAVEPCMDescriptor", "/r0:AES3PCMDescriptor"},
                   {"24</r1:Q", "16</r1:Q"}}),
         {kNotWave}},
        {"immersive audio is audio essence of its own kind",
         "<r0:IABEssenceDescriptor xmlns:r0=\"urn:r0\"><r1:AudioSampleRate>48000/1"
         "</r1:AudioSampleRate><r1:QuantizationBits>24</r1:QuantizationBits>"
         "</r0:IABEssenceDescriptor>",
         {}},
        {"MGA sound is audio essence of its own kind",
         "<r0:MGASoundEssenceDescriptor xmlns:r0=\"urn:r0\"><r1:AudioSampleRate>48000/1"
         "</r1:AudioSampleRate></r0:MGASoundEssenceDescriptor>",
         {}},
        {"an IAB property alone does not make IAB essence",
         "<r0:GenericSoundEssenceDescriptor><r1:AudioSampleRate>48000/1</r1:AudioSampleRate>"
         "<r1:IABSampleRate>48000/1</r1:IABSampleRate></r0:GenericSoundEssenceDescriptor>",
         {kNotWave}},

        {"96000/1", edit(ok, {{rate, "96000/1</r1:AudioSampleRate>"}}), {}},
        {"96 kHz with both terms doubled", edit(ok, {{rate, "192000/2</r1:AudioSampleRate>"}}), {}},
        {"a whole number", edit(ok, {{rate, "48000</r1:AudioSampleRate>"}}), {}},
        {"signs and spaces", edit(ok, {{rate, " +96000 / +1 </r1:AudioSampleRate>"}}), {}},
        {"44100/1", edit(ok, {{rate, "44100/1</r1:AudioSampleRate>"}}), {kRate}},
        {"48000/0", edit(ok, {{rate, "48000/0</r1:AudioSampleRate>"}}), {kRate}},
        {"48000/1/1", edit(ok, {{rate, "48000/1/1</r1:AudioSampleRate>"}}), {kRate}},
        {"abc", edit(ok, {{rate, "abc</r1:AudioSampleRate>"}}), {kRate}},
        {"two signs", edit(ok, {{rate, "+-96000/-1</r1:AudioSampleRate>"}}), {kRate}},
        {"the quotient that overflows",
         edit(ok, {{rate, "-9223372036854775808/-1</r1:AudioSampleRate>"}}),
         {kRate}},
        {"rate truncated toward zero", edit(ok, {{rate, "96001/2</r1:AudioSampleRate>"}}), {}},

        {"QuantizationBits 024", edit(ok, {{"24</r1:Q", "024</r1:Q"}}), {kBits}},
        {"QuantizationBits within spaces", edit(ok, {{"24</r1:Q", "  24 </r1:Q"}}), {}},

        {"ChannelCount 6 with channel 3 missing and 2 repeated",
         edit(wave(six), {{">2</r1:ChannelCount", ">6</r1:ChannelCount"}}),
         {kChannel}},
        {"more channels than labels",
         edit(ok, {{">2</r1:ChannelCount", ">3</r1:ChannelCount"}}),
         {kLabels, kChannel}},
        {"unparsable ChannelCount skips only the label and channel checks",
         edit(ok, {{">2</r1:ChannelCount", ">two</r1:ChannelCount"}, {"24</r1:Q", "16</r1:Q"}}),
         {kBits}},
        {"ChannelCount 0 with no labels",
         edit(wave(kGroup), {{">2</r1:ChannelCount", ">0</r1:ChannelCount"}}),
         {}},
        {"unparsable MCAChannelID is no label",
         edit(ok, {{">2</r1:MCAChannelID", ">two</r1:MCAChannelID"}}),
         {kChannel}},

        {"no soundfield group: no link or field checks",
         wave(label("1", "a", "g") + label("2", "b", "g")),
         {kGroups, kLanguage}},
        {"two soundfield groups", wave(kStereo + std::string(kGroup)), {kGroups}},

        {"three links for one label and one group pass",
         edit(wave(label("1", "a", "0000000g") + std::string(kGroup)),
              {{">2</r1:ChannelCount", ">1</r1:ChannelCount"},
               {"<r1:MCATitle>", "<r1:MCALinkID>spare</r1:MCALinkID><r1:MCATitle>"}}),
         {}},
        {"a channel label without its link",
         edit(ok, {{"<r1:MCALinkID>urn:uuid:0000000b</r1:MCALinkID>", ""}}),
         {kLinks}},

        {"the group's link is read inside the group, wherever the labels stand",
         wave(std::string(kGroup) + label("1", "a", "0000000g") + label("2", "b", "0000000g")),
         {}},
        {"a label pointing at another group",
         edit(ok, {{"urn:uuid:0000000g</r1:SoundfieldGroupLinkID>",
                    "urn:uuid:0000000z</r1:SoundfieldGroupLinkID>"}}),
         {kGroupLink}},
        {"a group without MCALinkID leaves the labels' links unjudged",
         edit(ok, {{"<r1:MCALinkID>urn:uuid:0000000g</r1:MCALinkID>", ""}}),
         {kLinks}},

        {"ChannelAssignment in upper case",
         edit(ok, {{"060e2b34.0401010d.04020210", "060E2B34.0401010D.04020210"}}),
         {kLayout}},
        {"ChannelAssignment of another register",
         edit(ok, {{"0401010d.04020210", "0401010d.04020110"}}),
         {kLayout}},
        {"no ChannelAssignment",
         edit(ok, {{"<r1:ChannelAssignment>", "<r1:Other>"},
                   {"</r1:ChannelAssignment>", "</r1:Other>"}}),
         {}},

        {"frame-wrapped container", edit(ok, {{"02060200</r1:C", "02060100</r1:C"}}), {kWrap}},
        {"a container that does not read as a label",
         edit(ok, {{"02060200</r1:C", "020602</r1:C"}}),
         {}},

        {"no spoken language",
         edit(ok, {{"<r1:RFC5646SpokenLanguage>en</r1:RFC5646SpokenLanguage>", ""}}),
         {kLanguage}},
        {"only MCATitleVersion: its name holds MCATitle",
         edit(ok, {{"<r1:MCATitle>Feature</r1:MCATitle>", ""}}),
         {}},
        {"no group fields",
         edit(ok, {{"<r1:MCATitle>Feature</r1:MCATitle>", ""},
                   {"<r1:MCATitleVersion>1</r1:MCATitleVersion>", ""},
                   {"<r1:MCAAudioContentKind>PRM</r1:MCAAudioContentKind>", ""},
                   {"<r1:MCAAudioElementKind>FCMP</r1:MCAAudioElementKind>", ""}}),
         {kTitle, kTitleVersion, kContentKind, kElementKind}},
    };
    for (const auto& c : cases) {
        // Names the row in any failure message.
        SCOPED_TRACE(c.name);
        const auto findings = check_audio(c.fragment, kPath);
        EXPECT_THAT(codes(findings), ElementsAreArray(c.codes));
        // Timed-text checks must stay silent on every fragment here, audio or not.
        EXPECT_THAT(check_timed_text(c.fragment, kPath), IsEmpty());
        // check_audio sets only the file in each finding's location, and it must be the path
        // passed in.
        for (const auto& issue : findings) EXPECT_EQ(issue.location.file, kPath);
    }
}

// ChannelAssignment labels: the MCA framework's channel layouts under 04020210 pass, whatever
// the register version byte, except those under 04020210.03, which are D-Cinema's (ST 429-2).
TEST(AudioChecks, ChannelAssignmentLabels) {
    // The layout label wave() writes; each case replaces it.
    const std::string written = "urn:smpte:ul:060e2b34.0401010d.04020210.04010000";
    struct LabelCase {
        const char* name;
        std::string label;
        bool drawn;
    };
    // drawn rows, the ST 429-2 labels under 04020210.03, must draw exactly one kLayout finding.
    // Every other row must draw nothing at all, whatever its version byte.
    const LabelCase cases[] = {
        {"ST 429-2 channel configuration 1", "urn:smpte:ul:060e2b34.0401010b.04020210.03010100",
         true},
        {"ST 429-2 channel configuration 2", "urn:smpte:ul:060e2b34.0401010d.04020210.03010200",
         true},
        {"ST 429-2 D-Cinema application of the MCA framework",
         "urn:smpte:ul:060e2b34.0401010d.04020210.03020000", true},
        {"D-Cinema label within white space",
         " \n urn:smpte:ul:060e2b34.0401010d.04020210.03020000 ", true},
        {"ST 2067-2 application, version 01", "urn:smpte:ul:060e2b34.04010101.04020210.04010000",
         false},
        {"ST 2067-2 application, version 0b", "urn:smpte:ul:060e2b34.0401010b.04020210.04010000",
         false},
        {"ST 2067-2 application, version 0d", written, false},
        {"ST 2067-2 application, version 0f", "urn:smpte:ul:060e2b34.0401010f.04020210.04010000",
         false},
        {"ST 2067-2 application within white space",
         " urn:smpte:ul:060e2b34.0401010d.04020210.04010000\t", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the layout label changes, so any finding can come only from
        // check_channel_assignment.
        const auto findings = check_audio(edit(wave(kStereo), {{written, c.label}}), kPath);
        if (!c.drawn) {
            EXPECT_THAT(codes(findings), IsEmpty());
            continue;
        }
        ASSERT_THAT(codes(findings), ElementsAre(kLayout));
        // The layout finding's severity comes from its code and must be Error.
        EXPECT_EQ(findings[0].severity, diagnostics::IssueSeverity::Error);
        // The message quotes the trimmed label, so the white-space rows expect the label without
        // its spaces.
        EXPECT_EQ(findings[0].message, "MXF /pkg/AUDIO.mxf declares ChannelAssignment = " +
                                           std::string(types::trim(c.label)) +
                                           " — ST 2067-2 §5.3.4.2 requires a SMPTE 428-12 MCA "
                                           "channel-layout UL.");
    }
}

TEST(AudioChecks, MessagesAsWritten) {
    // Breaks every check at once. Channels 1, 1 and 7 leave 2..4 missing with no summary. The
    // first label points at "x", and the two groups carry one link between them, giving four links
    // against five sub-descriptors. No spoken language appears, and no group fields, because
    // kGroup is not used.
    const std::string bad =
        edit(wave(label("1", "a", "x") + label("1", "b", "0000000g") + label("7", "c", "0000000g") +
                  "<r0:SoundfieldGroupLabelSubDescriptor>"
                  "<r1:MCALinkID>urn:uuid:0000000g</r1:MCALinkID>"
                  "</r0:SoundfieldGroupLabelSubDescriptor>"
                  "<r0:SoundfieldGroupLabelSubDescriptor></r0:SoundfieldGroupLabelSubDescriptor>"),
             {{"48000/1</r1:A", "44100/1</r1:A"},
              {"24</r1:Q", "16</r1:Q"},
              {">2</r1:ChannelCount", ">4</r1:ChannelCount"},
              {"04020210.04010000", "04020110.04010000"},
              {"02060200</r1:C", "02060100</r1:C"}});
    const std::string layout = "urn:smpte:ul:060e2b34.0401010d.04020110.04010000";
    const std::string container = "urn:smpte:ul:060e2b34.04010101.0d010301.02060100";
    EXPECT_THAT(
        messages(check_audio(bad, kPath)),
        ElementsAre(
            "MXF /pkg/AUDIO.mxf declares AudioSampleRate = 44100/1 — ST 2067-2 §5.3.2.2 "
            "requires 48000 Hz or 96000 Hz",
            "MXF /pkg/AUDIO.mxf declares QuantizationBits = 16 — ST 2067-2 §5.3.2.3 requires "
            "24-bit audio",
            "MXF /pkg/AUDIO.mxf declares ChannelCount = 4 but carries 3 "
            "AudioChannelLabelSubDescriptor(s) — ST 2067-2 §5.3.6.2 requires one label per "
            "channel",
            "MXF /pkg/AUDIO.mxf carries 2 SoundfieldGroupLabelSubDescriptor(s) — ST 2067-2 "
            "§5.3.6.3 requires exactly one",
            "MXF /pkg/AUDIO.mxf carries 4 MCALinkID(s) but expected 5 (3 channel-label + 2 "
            "soundfield-group). ST 377-4 §6.3.2 requires every MCA sub-descriptor to carry an "
            "MCALinkID.",
            "MXF /pkg/AUDIO.mxf carries an AudioChannelLabelSubDescriptor with "
            "SoundfieldGroupLinkID 'urn:uuid:x' that doesn't match the SoundfieldGroup MCALinkID "
            "'urn:uuid:0000000g' (ST 377-4 §6.3.2).",
            "MXF /pkg/AUDIO.mxf declares ChannelCount = 4 but no AudioChannelLabelSubDescriptor "
            "carries MCAChannelID = 2 — every channel 1..N must have a label per ST 2067-2 "
            "§5.3.6.2.",
            "MXF /pkg/AUDIO.mxf declares ChannelCount = 4 but no AudioChannelLabelSubDescriptor "
            "carries MCAChannelID = 3 — every channel 1..N must have a label per ST 2067-2 "
            "§5.3.6.2.",
            "MXF /pkg/AUDIO.mxf declares ChannelCount = 4 but no AudioChannelLabelSubDescriptor "
            "carries MCAChannelID = 4 — every channel 1..N must have a label per ST 2067-2 "
            "§5.3.6.2.",
            "MXF /pkg/AUDIO.mxf declares ChannelAssignment = " + layout +
                " — ST 2067-2 §5.3.4.2 requires a SMPTE 428-12 MCA channel-layout UL.",
            "MXF /pkg/AUDIO.mxf audio ContainerFormat UL byte 15 = 0x01 — ST 2067-2 §5.3.3 / "
            "ST 382 §10 require Clip-Wrapped (0x02). ContainerFormat = " +
                container,
            "MXF /pkg/AUDIO.mxf sound descriptor is missing RFC5646SpokenLanguage — ST 2067-2 "
            "§5.3 recommends declaring the spoken-language BCP-47 tag.",
            "MXF /pkg/AUDIO.mxf SoundfieldGroupLabelSubDescriptor is missing MCATitle — ST "
            "2067-2 §5.3.6.5 recommends this field for delivery-grade audio MCA.",
            "MXF /pkg/AUDIO.mxf SoundfieldGroupLabelSubDescriptor is missing MCATitleVersion — "
            "ST 2067-2 §5.3.6.5 recommends this field for delivery-grade audio MCA.",
            "MXF /pkg/AUDIO.mxf SoundfieldGroupLabelSubDescriptor is missing "
            "MCAAudioContentKind — ST 2067-2 §5.3.6.5 recommends this field for delivery-grade "
            "audio MCA.",
            "MXF /pkg/AUDIO.mxf SoundfieldGroupLabelSubDescriptor is missing "
            "MCAAudioElementKind — ST 2067-2 §5.3.6.5 recommends this field for delivery-grade "
            "audio MCA."));

    // Audio in another descriptor kind draws only the descriptor finding, even though the fragment
    // has no other fields.
    const std::string other =
        "<r0:AES3PCMDescriptor><r1:AudioSampleRate>48000/1"
        "</r1:AudioSampleRate></r0:AES3PCMDescriptor>";
    EXPECT_THAT(messages(check_audio(other, kPath)),
                ElementsAre("MXF /pkg/AUDIO.mxf carries audio essence but its descriptor is not a "
                            "WAVEPCMDescriptor — ST 2067-2 §5.3.4.1 requires WAVE PCM"));
}

TEST(AudioChecks, MissingChannelNumbersAreBounded) {
    // 4294967295 is the largest value a uint32_t ChannelCount can hold.
    const std::string huge =
        edit(wave(kStereo), {{">2</r1:ChannelCount", ">4294967295</r1:ChannelCount"}});
    const auto findings = check_audio(huge, kPath);
    std::vector<std::string> missing;
    for (const auto& issue : findings) {
        if (issue.code == kChannel) missing.push_back(issue.message);
    }
    // Channels 1 and 2 are labelled, so there are 16 findings for 3..18 and then one summary.
    ASSERT_EQ(missing.size(), 17u);
    EXPECT_THAT(missing.front(), ::testing::HasSubstr("carries MCAChannelID = 3 —"));
    EXPECT_THAT(missing[15], ::testing::HasSubstr("carries MCAChannelID = 18 —"));
    EXPECT_EQ(missing.back(),
              "MXF /pkg/AUDIO.mxf declares ChannelCount = 4294967295 but 4294967277 more channel "
              "number(s) after 18 have no AudioChannelLabelSubDescriptor carrying them as "
              "MCAChannelID — every channel 1..N must have a label per ST 2067-2 §5.3.6.2.");

    // Exactly sixteen missing numbers need no summary; labels above the count do not count.
    const std::string eighteen = edit(wave(kStereo + label("40", "c", "0000000g")),
                                      {{">2</r1:ChannelCount", ">18</r1:ChannelCount"}});
    std::size_t count = 0;
    // Only kChannel findings are counted; the label-count mismatch, three labels for 18 channels,
    // is drawn too but ignored.
    for (const auto& issue : check_audio(eighteen, kPath)) count += issue.code == kChannel;
    EXPECT_EQ(count, 16u);
}

}  // namespace audio_checks
}  // namespace
}  // namespace pelvane::mxf_checks
