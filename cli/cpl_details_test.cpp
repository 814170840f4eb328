// CPL details: which sequences count, and the optional lines and blocks of the text.
#include "cli/cpl_details.hpp"

#include <gtest/gtest.h>

namespace pelvane::cli {
namespace {

// A bare CPL prints only the heading and the fixed lines, with "Segments: 0" last.
TEST(CplDetails, MinimalCplPrintsOnlyTheFixedLines) {
    cpl::CompositionPlaylist cpl;
    cpl.id = *types::ImfUuid::parse("urn:uuid:0EB3D1B9-B77B-4D3F-BBE5-7C69B15DCA85");
    // The language "en" never appears in the text; only the title's words do.
    cpl.content_title = {"Title", "en"};
    cpl.issue_date = "2016-10-06T00:00:00Z";
    EXPECT_EQ(format_cpl_details(cpl_details_from(cpl)),
              "CPL Details\n===========\nID: 0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85\nTitle: Title\n"
              "Kind: unknown\nIssue Date: 2016-10-06T00:00:00Z\n\nSegments: 0\n");
}

TEST(CplDetails, CountsImageAudioAndSubtitleSequencesOnly) {
    cpl::CompositionPlaylist cpl;
    // The scope is set here, but only the kind's value reaches the "Kind" line.
    cpl.content_kind.value = types::ContentKind{types::ContentKind::Kind::Feature, {}};
    cpl.content_kind.scope = "http://example.com/scope";
    cpl.annotation = types::LanguageString{"Note", "en"};
    // A creator with no language is still printed, because only the presence of the value matters.
    cpl.creator = types::LanguageString{"Maker", std::nullopt};
    // Version ids are printed exactly as given, whether or not they look like a URN.
    cpl.content_version_list = cpl::ContentVersionList{{{"urn:x:1", {}}, {"v2", {}}}};
    cpl::Segment segment;
    segment.id = *types::ImfUuid::parse("00000000-0000-0000-0000-000000000001");
    segment.sequence_list.main_image_sequence.resize(1);
    segment.sequence_list.main_audio_sequence.resize(2);
    // The IAB and marker sequences are not counted, so this segment reports 1 + 2 = 3.
    segment.sequence_list.iab_sequence.resize(1);
    segment.sequence_list.marker_sequence.resize(1);
    cpl.segment_list.segment.push_back(segment);
    // The second segment reuses the same Id, so the two lines differ only in their number and
    // their count.
    segment.sequence_list = {};
    segment.sequence_list.subtitles_sequence.resize(1);
    cpl.segment_list.segment.push_back(segment);
    const std::string text = format_cpl_details(cpl_details_from(cpl));
    // The check starts at the Kind line with find. The empty issue date still prints as "Issue
    // Date: " with nothing after it.
    EXPECT_NE(text.find("Kind: Feature\nIssue Date: \nAnnotation: Note\nCreator: Maker\n\n"
                        "Content Versions:\n  - urn:x:1\n  - v2\n\nSegments: 2\n"
                        "  Segment 1: 00000000-0000-0000-0000-000000000001 (3 sequences)\n"
                        "  Segment 2: 00000000-0000-0000-0000-000000000001 (1 sequences)\n"),
              std::string::npos)
        << text;
    // The text must end with the second segment's line, so nothing is written after the outline.
    EXPECT_TRUE(text.ends_with("(1 sequences)\n"));
}

// Every text but the counts comes from the CPL; each is escaped, the layout's lines stay.
TEST(CplDetails, EveryTextIsEscaped) {
    // The details are filled in directly rather than from a CPL, so each field can hold any bytes.
    CplDetails details;
    details.id = "i\x1b[2J";
    details.title = "t\n";
    details.kind = "k\r";
    details.issue_date = "d\x07";
    details.annotation = "a\xc2\x9b";
    details.issuer = "i\xc2\x9d";
    details.creator = "c\xe2\x80\xae";
    details.content_originator = "o\t";
    details.content_versions = {"v\x7f"};
    details.segments = {{"s\xe2\x81\xa6", 1}};
    EXPECT_EQ(format_cpl_details(details),
              "CPL Details\n===========\nID: i\\u{1b}[2J\nTitle: t\\u{a}\nKind: k\\u{d}\n"
              "Issue Date: d\\u{7}\nAnnotation: a\\u{9b}\nIssuer: i\\u{9d}\n"
              "Creator: c\\u{202e}\nContent Originator: o\\u{9}\n\nContent Versions:\n"
              "  - v\\u{7f}\n\nSegments: 1\n  Segment 1: s\\u{2066} (1 sequences)\n");
}

}  // namespace
}  // namespace pelvane::cli
