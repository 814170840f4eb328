// The report writers: track descriptions, the summary with and without colour, Markdown and CSV
// escaping, and the JSON document's shape.
#include "cli/json_report.hpp"
#include "cli/summary_report.hpp"
#include "cli/text_reports.hpp"
#include "cli/track_description.hpp"
#include "core/cpl/reader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pelvane::cli {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;
using diagnostics::ValidationReport;
using types::ImfUuid;

// Parses a fixture UUID; every text passed here is well formed, so the parsed value is taken
// without a check.
ImfUuid uuid(std::string_view text) {
    return *ImfUuid::parse(text);
}

// Given both to each OneTrackCpl descriptor and to its first resource's source_encoding, so the
// writers' descriptor lookup finds the descriptor; NeedsTheFirstResourcesDescriptor breaks that
// link by changing the resource's id.
const ImfUuid kDescriptorId = uuid("11111111-2222-3333-4444-555555555555");

// A CPL with one segment holding one main image sequence whose first resource names the
// descriptor built by the test.
struct OneTrackCpl {
    cpl::CompositionPlaylist cpl;

    // Overwrites the caller's descriptor id with kDescriptorId, so helpers like cdci and wave
    // never set it. Every fixture track is a main image sequence, which is why a sound descriptor
    // still reports as "MainImage" in the summary and Markdown tests below.
    explicit OneTrackCpl(cpl::EssenceDescriptor descriptor) {
        descriptor.id = kDescriptorId;
        cpl.essence_descriptor_list = cpl::EssenceDescriptorList{{descriptor}};
        cpl::Resource resource;
        resource.source_encoding = kDescriptorId;
        cpl::MainImageSequence sequence;
        sequence.resource_list.resource.push_back(resource);
        cpl::Segment segment;
        segment.sequence_list.main_image_sequence.push_back(sequence);
        cpl.segment_list.segment.push_back(segment);
    }

    // Called again after each edit to resource_list, so every check sees the CPL as it stands at
    // that point.
    cpl::SequenceAccess sequence() const {
        return cpl.segment_list.segment[0].sequence_list.main_image_sequence[0];
    }
};

// Builds a CDCI picture descriptor; a nullopt depth makes track_detail print "?" for the bit
// depth, as in the 1920x1080 case.
cpl::EssenceDescriptor cdci(std::uint32_t width, std::uint32_t height, types::EditRate rate,
                            std::optional<std::uint32_t> depth, types::VideoCodec::Kind codec,
                            types::TransferCharacteristic::Kind transfer) {
    cpl::CDCIDescriptor picture;
    picture.stored_width = width;
    picture.stored_height = height;
    picture.sample_rate = rate;
    picture.component_depth = depth;
    // The empty second member is the text printed only for an Unknown kind, as the rgba case's
    // "Unknown (urn:x)" shows.
    picture.picture_compression = types::VideoCodec{codec, {}};
    picture.transfer_characteristic = types::TransferCharacteristic{transfer, {}};
    cpl::EssenceDescriptor descriptor;
    descriptor.cdci_descriptor = picture;
    return descriptor;
}

// Quantization is fixed at 24, so every sound expectation ends in "24-bit". A soundfield group
// sub-descriptor is attached only when a symbol or a language is given; with neither, the channel
// count alone names the layout: 2 gives "Stereo", 8 gives "7.1", 16 gives "16ch" and no count
// gives "0ch".
cpl::EssenceDescriptor wave(std::optional<types::McaTagSymbol> symbol,
                            std::optional<std::uint32_t> channels, types::EditRate rate,
                            std::optional<std::string> language = std::nullopt) {
    cpl::WAVEPCMDescriptor sound;
    sound.audio_sample_rate = rate;
    sound.channel_count = channels;
    sound.quantization_bits = 24;
    if (symbol || language) {
        cpl::SoundfieldGroupLabelSubDescriptor group;
        group.mca_tag_symbol = symbol;
        if (language) group.rfc5646_spoken_language = types::LanguageTag{*language};
        sound.sub_descriptors = cpl::AudioSubDescriptors{group};
    }
    cpl::EssenceDescriptor descriptor;
    descriptor.wave_pcm_descriptor = sound;
    return descriptor;
}

TEST(TrackDetail, DescribesPictureAndSound) {
    using Codec = types::VideoCodec::Kind;
    using Transfer = types::TransferCharacteristic::Kind;
    using Symbol = types::McaTagSymbol::Kind;
    // Adding a PHDRMetadataTrackSubDescriptor to the same PQ picture replaces the transfer label,
    // as the second case shows against the first.
    auto dolby_vision = cdci(3840, 2160, {24, 1}, 10, Codec::Jpeg2000Imf4k, Transfer::PqSt2084);
    dolby_vision.cdci_descriptor->sub_descriptors =
        cpl::VideoSubDescriptors{cpl::PHDRMetadataTrackSubDescriptor{}, std::nullopt};
    cpl::EssenceDescriptor rgba;
    rgba.rgba_descriptor = cpl::RGBADescriptor{};
    rgba.rgba_descriptor->stored_width = 1920;
    // 50/2 is 25 but is printed "25.00fps": a rate with a denominator other than 1 gets two
    // decimals, while {24, 1} prints "24fps" and {24000, 1001}, about 23.976, prints "23.98fps".
    rgba.rgba_descriptor->sample_rate = types::EditRate{50, 2};
    rgba.rgba_descriptor->picture_compression = types::VideoCodec{Codec::Unknown, "urn:x"};
    cpl::EssenceDescriptor iab;
    iab.iab_essence_descriptor = cpl::IABEssenceDescriptor{};
    cpl::EssenceDescriptor timed_text;
    timed_text.dc_timed_text_descriptor = cpl::DCTimedTextDescriptor{};

    // A nullopt expectation means track_detail gives no detail, as for timed text. The {800, 3}
    // rate is 266.67 Hz, printed "266Hz": below 1 kHz the value is shown in whole hertz without
    // rounding up, while 44100 shows as "44.1kHz".
    const std::vector<std::pair<cpl::EssenceDescriptor, std::optional<std::string>>> cases = {
        {cdci(3840, 2160, {24, 1}, 10, Codec::Jpeg2000Imf4k, Transfer::PqSt2084),
         "3840x2160 24fps JPEG 2000 (4K) 10-bit HDR10 (PQ)"},
        {dolby_vision, "3840x2160 24fps JPEG 2000 (4K) 10-bit Dolby Vision"},
        {cdci(7680, 4320, {24, 1}, 12, Codec::Jpeg2000Imf8k, Transfer::Bt709),
         "7680x4320 24fps JPEG 2000 (8K) 12-bit SDR"},
        {cdci(1920, 1080, {24000, 1001}, std::nullopt, Codec::Jpeg2000Ht, Transfer::Bt709),
         "1920x1080 23.98fps JPEG 2000 HT ? SDR"},
        {rgba, "? 25.00fps Unknown (urn:x) ? ?"},
        {iab, "IAB (Dolby Atmos)"},
        {wave(types::McaTagSymbol{Symbol::Sg51, {}}, 6, {48000, 1}), "5.1 Surround 48.0kHz 24-bit"},
        {wave(std::nullopt, 2, {48000, 1}), "Stereo 48.0kHz 24-bit"},
        {wave(std::nullopt, 16, {48000, 1}), "16ch 48.0kHz 24-bit"},
        {wave(std::nullopt, std::nullopt, {48000, 1}), "0ch 48.0kHz 24-bit"},
        {wave(types::McaTagSymbol{Symbol::Left, {}}, 1, {44100, 1}), "Mono 44.1kHz 24-bit"},
        {wave(types::McaTagSymbol{Symbol::Other, "sgLtRt"}, 2, {96000, 1}),
         "sgLtRt 96.0kHz 24-bit"},
        {wave(std::nullopt, 8, {800, 3}), "7.1 266Hz 24-bit"},
        {timed_text, std::nullopt},
    };
    for (const auto& [descriptor, expected] : cases) {
        const OneTrackCpl fixture(descriptor);
        // The streamed text names the failing case, since the loop body is the same for all of
        // them.
        EXPECT_EQ(track_detail(fixture.cpl, fixture.sequence()), expected)
            << expected.value_or("(none)");
    }
}

TEST(TrackDetail, NeedsTheFirstResourcesDescriptor) {
    // The language comes from the group label that wave attaches when a language is given.
    OneTrackCpl fixture(wave(std::nullopt, 2, {48000, 1}, "de"));
    EXPECT_EQ(language_from_descriptor_lookup(fixture.sequence(), fixture.cpl), "de");
    auto& resources =
        fixture.cpl.segment_list.segment[0].sequence_list.main_image_sequence[0].resource_list;
    // No descriptor carries this id, so both lookups through the first resource come back empty.
    resources.resource[0].source_encoding = uuid("99999999-2222-3333-4444-555555555555");
    EXPECT_EQ(track_detail(fixture.cpl, fixture.sequence()), std::nullopt);
    EXPECT_EQ(language_from_descriptor_lookup(fixture.sequence(), fixture.cpl), std::nullopt);
    // With no resources at all there is no descriptor to look up, and resources_text falls back to
    // a count of zero.
    resources.resource.clear();
    EXPECT_EQ(track_detail(fixture.cpl, fixture.sequence()), std::nullopt);
    EXPECT_EQ(resources_text(fixture.sequence()), "0 resource(s)");
}

TEST(TrackDescription, TimedTextLanguagesAndResourcesText) {
    cpl::EssenceDescriptor timed_text;
    timed_text.dc_timed_text_descriptor = cpl::DCTimedTextDescriptor{};
    // The empty tag is dropped and the rest are joined with a bare comma, giving "en,fr-CA".
    timed_text.dc_timed_text_descriptor->rfc5646_language_tag_list = {{"en"}, {""}, {"fr-CA"}};
    OneTrackCpl fixture(timed_text);
    EXPECT_EQ(language_from_descriptor_lookup(fixture.sequence(), fixture.cpl), "en,fr-CA");

    auto& resources = fixture.cpl.segment_list.segment[0]
                          .sequence_list.main_image_sequence[0]
                          .resource_list.resource;
    // Two resources without track file ids are reported only as a count.
    resources.push_back(resources[0]);
    EXPECT_EQ(resources_text(fixture.sequence()), "2 resource(s)");
    // Once a resource has a track_file_id, only ids are listed, each cut to its first eight hex
    // digits; the resource without one is left out rather than counted.
    resources[1].track_file_id = uuid("abcdef01-2222-3333-4444-555555555555");
    EXPECT_EQ(resources_text(fixture.sequence()), "abcdef01");
    resources[0].track_file_id = uuid("01234567-2222-3333-4444-555555555555");
    EXPECT_EQ(resources_text(fixture.sequence()), "01234567, abcdef01");
}

// Reads the sample CPL from the source tree named by the PELVANE_SOURCE_DIR macro. A parse failure
// is recorded by EXPECT_TRUE and an empty CPL is returned, so the calling test still runs and
// fails on its comparisons.
cpl::CompositionPlaylist meridian_cpl() {
    std::ifstream in(std::string(PELVANE_SOURCE_DIR) +
                     "/cli/testdata/CPL_0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85.xml");
    std::stringstream text;
    text << in.rdbuf();
    auto cpl = cpl::parse_cpl(text.str());
    EXPECT_TRUE(cpl.has_value());
    return cpl ? *cpl : cpl::CompositionPlaylist{};
}

// Findings of every severity and location form, with characters the formats must escape.
ValidationReport sample_report(const ImfUuid& cpl_id) {
    auto report = ValidationReport::make();
    auto critical =
        ValidationIssue::make(IssueSeverity::Critical, Category::Structure,
                              "ST2067-2:2020:7/AssetMap", "AssetMap contains no assets");
    // Gives this finding a CPL id, filename and title, which the summary shows together as
    // "[CPL:0eb3d1b9 CPL_0eb3d1b9.xml MERIDIAN]".
    critical.location.cpl_id = cpl_id;
    critical.location.cpl_filename = "CPL_0eb3d1b9.xml";
    critical.location.cpl_title = "MERIDIAN";
    report.add(critical);
    auto error = ValidationIssue::make(IssueSeverity::Error, Category::Reference, "A|B/Pipe",
                                       "left | right, \"quoted\"\nsecond line");
    error.location.cpl_id = cpl_id;
    // This is the only finding with a suggestion; in CSV the others get an empty quoted field.
    report.add(std::move(error).with_suggestion("Say \"yes\", then go"));
    auto warning = ValidationIssue::make(IssueSeverity::Warning, Category::Structure,
                                         "PELVANE:Package/UnlistedEssence", "File 'x' is present");
    // Only the last path component, "extra.bin", appears in the summary's location.
    warning.location.file = std::filesystem::path("/pkg/dir/extra.bin");
    report.add(warning);
    report.add(ValidationIssue::make(IssueSeverity::Info, Category::Structure,
                                     "PELVANE:Package/UnreferencedAsset",
                                     "Asset 'a' unreferenced"));
    auto suppressed =
        ValidationIssue::make(IssueSeverity::Info, Category::Structure, "Hidden", "never shown");
    // Pushed straight into the suppressed list instead of through add, so no text writer shows it
    // and it counts toward no verdict.
    report.suppressed.push_back(suppressed);
    return report;
}

// Stores a pointer to `cpl`, so the CPL must outlive the returned package; each caller keeps it in
// a local. scm_count stays 0 and asset_map_read keeps its default of true.
ReportPackage package_of(const cpl::CompositionPlaylist& cpl) {
    ReportPackage package;
    package.asset_map_id = uuid("f0000000-0000-0000-0000-00000000000f");
    package.asset_count = 4;
    package.pkl_count = 1;
    package.cpls.emplace_back(cpl.id, &cpl);
    return package;
}

// The verdict counts the critical finding and the error together: "2 error(s)". The info finding
// counts toward nothing, and no SCM line appears while scm_count is 0.
TEST(SummaryReport, PlainText) {
    const auto cpl = meridian_cpl();
    const auto report = sample_report(cpl.id);
    EXPECT_EQ(
        render_summary(package_of(cpl), report, false),
        "  ok  ASSETMAP.xml — 4 assets\n"
        "  ok  1 CPL(s), 1 PKL(s)\n"
        "\n"
        "CPL [0eb3d1b9] MERIDIAN\n"
        "  track  MainImage — 3840x2160 59.94fps JPEG 2000 (4K) ? Dolby Vision — 61d91654\n"
        "  track  MainAudio (en) — 5.1 Surround 48.0kHz 24-bit — 9fcb24c4\n"
        "\n"
        "Validation findings:\n"
        "  error   ST2067-2:2020:7/AssetMap [CPL:0eb3d1b9 CPL_0eb3d1b9.xml MERIDIAN] AssetMap "
        "contains no assets\n"
        "  error   A|B/Pipe [CPL:0eb3d1b9] left | right, \"quoted\"\\u{a}second line\n"
        "          → Say \"yes\", then go\n"
        "  warning PELVANE:Package/UnlistedEssence [extra.bin] File 'x' is present\n"
        "  info    PELVANE:Package/UnreferencedAsset Asset 'a' unreferenced\n"
        "\n"
        "failed 2 error(s), 1 warning(s)\n");
}

// Each piece is wrapped in its own ANSI colour code followed by a reset, not one code around a
// whole line. Setting scm_count to 2 makes the "ok  2 SCM(s)" line appear.
TEST(SummaryReport, ColourWrapsEachPiece) {
    const auto cpl = meridian_cpl();
    auto package = package_of(cpl);
    package.scm_count = 2;
    const auto text = render_summary(package, sample_report(cpl.id), true);
    for (const std::string piece : {
             "  \x1b[32mok\x1b[0m  2 SCM(s)\n",
             "\n\x1b[1mCPL [0eb3d1b9] MERIDIAN\x1b[0m\n",
             "  \x1b[36mtrack\x1b[0m  \x1b[1mMainAudio (en)\x1b[0m — \x1b[2m5.1 Surround 48.0kHz "
             "24-bit\x1b[0m — \x1b[2m9fcb24c4\x1b[0m\n",
             "  \x1b[31merror  \x1b[0m \x1b[1mA|B/Pipe\x1b[0m\x1b[2m [CPL:0eb3d1b9]\x1b[0m left",
             "  \x1b[36minfo   \x1b[0m \x1b[1mPELVANE:Package/UnreferencedAsset\x1b[0m Asset",
             "          \x1b[2m→\x1b[0m \x1b[2mSay \"yes\", then go\x1b[0m\n",
             "\n\x1b[31mfailed\x1b[0m \x1b[1m2 error(s), 1 warning(s)\x1b[0m\n",
         }) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    }
}

TEST(SummaryReport, Verdicts) {
    // A default ReportPackage still prints the asset map and CPL/PKL lines, with zero counts.
    const ReportPackage empty;
    auto report = ValidationReport::make();
    EXPECT_EQ(render_summary(empty, report, false),
              "  ok  ASSETMAP.xml — 0 assets\n  ok  0 CPL(s), 0 PKL(s)\n\nvalid\n");
    // An info finding alone leaves the verdict "valid".
    report.add(ValidationIssue::make(IssueSeverity::Info, Category::Structure, "I", "i"));
    EXPECT_TRUE(render_summary(empty, report, false).ends_with("\nvalid\n"));
    report.add(ValidationIssue::make(IssueSeverity::Warning, Category::Structure, "W", "w"));
    // A warning keeps the verdict valid but adds its count after two spaces, and turns it yellow
    // when coloured.
    EXPECT_TRUE(render_summary(empty, report, false).ends_with("\nvalid  1 warning(s)\n"));
    EXPECT_TRUE(
        render_summary(empty, report, true).ends_with("\n\x1b[33mvalid  1 warning(s)\x1b[0m\n"));
    // One critical finding turns the verdict to failed and counts as an error.
    report.add(ValidationIssue::make(IssueSeverity::Critical, Category::Structure, "C", "c"));
    EXPECT_TRUE(
        render_summary(empty, report, false).ends_with("\nfailed 1 error(s), 1 warning(s)\n"));
}

TEST(MarkdownReport, TablesAndEscapedMessages) {
    const auto cpl = meridian_cpl();
    // A track without a language shows "—" in its cell. The code column is in backticks and keeps
    // its bar raw, while the message's bar is escaped.
    EXPECT_EQ(render_markdown(package_of(cpl), sample_report(cpl.id)),
              "# IMF Package Validation Report\n"
              "\n"
              "**AssetMap:** f0000000-0000-0000-0000-00000000000f | **CPLs:** 1 | **PKLs:** 1\n"
              "\n"
              "## CPL: MERIDIAN (`0eb3d1b9`)\n"
              "\n"
              "| Track | Language | Resources |\n"
              "|-------|----------|-----------|\n"
              "| MainImage | — | 1 |\n"
              "| MainAudio | en | 1 |\n"
              "\n"
              "## Validation Findings\n"
              "\n"
              "| Severity | Code | Message |\n"
              "|----------|------|---------|\n"
              "| 🔴 Critical | `ST2067-2:2020:7/AssetMap` | AssetMap contains no assets |\n"
              "| 🔴 Error | `A|B/Pipe` | left \\| right, \"quoted\"\\u{a}second line |\n"
              "| 🟡 Warning | `PELVANE:Package/UnlistedEssence` | File 'x' is present |\n"
              "| 🔵 Info | `PELVANE:Package/UnreferencedAsset` | Asset 'a' unreferenced |\n"
              "\n"
              "**Result: FAILED** — 2 error(s), 1 warning(s)\n");
    auto report = ValidationReport::make();
    // A default package gives a header with zero counts and no CPL section, and the result carries
    // no counts when there are no warnings.
    EXPECT_TRUE(render_markdown({}, report).ends_with("**PKLs:** 0\n\n**Result: VALID**\n"));
    report.add(ValidationIssue::make(IssueSeverity::Warning, Category::Structure, "W", "w"));
    EXPECT_TRUE(render_markdown({}, report).ends_with("\n**Result: VALID** — 1 warning(s)\n"));
}

TEST(CsvReport, QuotesMessageAndSuggestionOnly) {
    const auto cpl = meridian_cpl();
    // Only message and suggestion are quoted, with inner quotes doubled. A missing cpl_id is an
    // empty unquoted field, and a code holding a bar is left bare.
    EXPECT_EQ(render_csv(sample_report(cpl.id)),
              "severity,code,message,cpl_id,suggestion\n"
              "critical,ST2067-2:2020:7/AssetMap,\"AssetMap contains no "
              "assets\",0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85,\"\"\n"
              "error,A|B/Pipe,\"left | right, \"\"quoted\"\"\\u{a}second "
              "line\",0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85,\"Say \"\"yes\"\", then go\"\n"
              "warning,PELVANE:Package/UnlistedEssence,\"File 'x' is present\",,\"\"\n"
              "info,PELVANE:Package/UnreferencedAsset,\"Asset 'a' unreferenced\",,\"\"\n");
    // An empty report yields the header line alone.
    EXPECT_EQ(render_csv(ValidationReport::make()), "severity,code,message,cpl_id,suggestion\n");
}

// Each text a writer takes from the package or a finding, with a control or bidirectional
// character in it; the report's own line breaks and colours are all that stays raw.
TEST(OutsideText, EveryWriterEscapesEveryTextItShows) {
    auto cpl = meridian_cpl();
    cpl.content_title.text =
        "MERI\xc2\x9b"
        "DIAN";
    auto report = ValidationReport::make();
    auto issue =
        ValidationIssue::make(IssueSeverity::Error, Category::Structure, "C", "message\x1b[2J");
    issue.location.cpl_id = cpl.id;
    // The carriage return and the later bell show that every location part and the suggestion are
    // escaped, not just the message.
    issue.location.cpl_filename = "file\r.xml";
    issue.location.cpl_title = "title\xe2\x80\xae";
    report.add(std::move(issue).with_suggestion("suggestion\x07"));
    auto unlisted = ValidationIssue::make(IssueSeverity::Warning, Category::Structure, "U", "u");
    unlisted.location.file = std::filesystem::path("/pkg/bell\x07.mxf");
    report.add(unlisted);

    const std::string summary = render_summary(package_of(cpl), report, false);
    for (const std::string piece : {
             "CPL [0eb3d1b9] MERI\\u{9b}DIAN\n",
             "[CPL:0eb3d1b9 file\\u{d}.xml title\\u{202e}] message\\u{1b}[2J\n",
             "          → suggestion\\u{7}\n",
             " U [bell\\u{7}.mxf] u\n",
         }) {
        EXPECT_NE(summary.find(piece), std::string::npos) << piece << "\n" << summary;
    }
    // With colour on, the escaped text stays inside the dim wrapper, so the only raw escape bytes
    // in the output are the writer's own.
    const std::string coloured = render_summary(package_of(cpl), report, true);
    EXPECT_NE(coloured.find("\x1b[2m [CPL:0eb3d1b9 file\\u{d}.xml title\\u{202e}]\x1b[0m "
                            "message\\u{1b}[2J\n"),
              std::string::npos)
        << coloured;
    const std::string markdown = render_markdown(package_of(cpl), report);
    EXPECT_NE(markdown.find("## CPL: MERI\\u{9b}DIAN (`0eb3d1b9`)\n"), std::string::npos);
    EXPECT_NE(markdown.find("| `C` | message\\u{1b}[2J |\n"), std::string::npos) << markdown;

    // Descriptor values: a spoken language and an unknown coding's text.
    const OneTrackCpl sound(wave(std::nullopt, 2, {48000, 1}, "e\x1bn"));
    auto picture_descriptor = cdci(1920, 1080, {24, 1}, 10, types::VideoCodec::Kind::Unknown,
                                   types::TransferCharacteristic::Kind::Bt709);
    // Puts the carriage return in the Unknown coding's text, which the detail prints in
    // parentheses.
    picture_descriptor.cdci_descriptor->picture_compression->text = "urn:x\r";
    const OneTrackCpl picture(picture_descriptor);
    const std::string tracks = render_summary(package_of(sound.cpl), report, false) +
                               render_summary(package_of(picture.cpl), report, false);
    EXPECT_NE(tracks.find("  track  MainImage (e\\u{1b}n) — Stereo"), std::string::npos) << tracks;
    EXPECT_NE(tracks.find("Unknown (urn:x\\u{d}) 10-bit SDR"), std::string::npos) << tracks;
    EXPECT_NE(
        render_markdown(package_of(sound.cpl), report).find("| MainImage | e\\u{1b}n | 1 |\n"),
        std::string::npos);
    // A bar in a cell would split it in two.
    const OneTrackCpl barred(wave(std::nullopt, 2, {48000, 1}, "e|n"));
    EXPECT_NE(render_markdown(package_of(barred.cpl), report).find("| MainImage | e\\|n | 1 |\n"),
              std::string::npos)
        << render_markdown(package_of(barred.cpl), report);
    EXPECT_NE(
        render_csv(report).find(
            ",C,\"message\\u{1b}[2J\",0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85,\"suggestion\\u{7}\"\n"),
        std::string::npos)
        << render_csv(report);
}

TEST(JsonReport, PackageThenValidation) {
    const auto report = sample_report(meridian_cpl().id);
    // render_json leaves the package object to the callback, which fills its slot; here that is a
    // single rootPath key.
    const auto text = render_json(
        [](nlohmann::ordered_json& slot) {
            slot = nlohmann::ordered_json{{"rootPath", ""}};
        },
        report);
    const auto json = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // ordered_json keeps key order as written, so these comparisons check the writer's own order,
    // not an alphabetical one.
    EXPECT_EQ(keys, (std::vector<std::string>{"package", "validation"}));
    std::vector<std::string> report_keys;
    for (const auto& [key, value] : json["validation"].items()) report_keys.push_back(key);
    EXPECT_EQ(report_keys,
              (std::vector<std::string>{"critical", "errors", "warnings", "info", "suppressed",
                                        "is_playable", "is_compliant", "profile", "timestamp"}));
    // Two-space indentation, with the package object first, and no trailing newline after the
    // closing brace.
    EXPECT_TRUE(text.starts_with("{\n  \"package\": {\n    \"rootPath\": \"\"\n  },\n"));
    EXPECT_FALSE(text.ends_with("\n"));
}

}  // namespace
}  // namespace pelvane::cli
