// Values the reader puts into the model: header elements, resources, markers and the sequence
// lists, with the empty-element and trimming rules.
#include <gtest/gtest.h>
#include "core/cpl/value_types.hpp"

#include "core/cpl/reader.hpp"
#include "core/cpl/test_support.hpp"

namespace pelvane::cpl {
namespace {

using testing::make_cpl;
using testing::segment;
using testing::sequence;

// Parses the text. On failure it records a non-fatal failure with the message and the whole text,
// then returns a default CompositionPlaylist so the test keeps running and its later expectations
// fail against default values.
CompositionPlaylist read(const std::string& text) {
    auto cpl = parse_cpl(text);
    if (!cpl) ADD_FAILURE() << cpl.error().message() << "\n" << text;
    return cpl ? std::move(*cpl) : CompositionPlaylist{};
}

// Places one ContentKind element after the title and returns what the reader made of it.
ContentKindElement kind_of(std::string_view element) {
    return read(make_cpl({.after_title = element})).content_kind;
}

// Known words map to their Kind with empty text; for example, PSA gives PublicServiceAnnouncement.
// Other words give Kind::Other keeping the text, and an empty element gives Other with empty text.
// The scope is trimmed, and a blank one counts as absent, so a later scope element may still
// replace it. Unknown attributes and child elements are ignored.
TEST(ReaderValues, ContentKindTextAndScope) {
    using K = ContentKind::Kind;
    const std::pair<std::string_view, ContentKindElement> cases[] = {
        {"<ContentKind>feature</ContentKind>", {{K::Feature, ""}, std::nullopt}},
        {"<ContentKind scope=\"   \">feature</ContentKind>", {{K::Feature, ""}, std::nullopt}},
        {"<ContentKind scope=\" urn:x \">PSA</ContentKind>",
         {{K::PublicServiceAnnouncement, ""}, "urn:x"}},
        {"<ContentKind><scope>urn:y</scope>trailer</ContentKind>", {{K::Trailer, ""}, "urn:y"}},
        // A blank scope is replaced by a later one.
        {"<ContentKind scope=\" \">test<scope>urn:z</scope></ContentKind>",
         {{K::Test, ""}, "urn:z"}},
        {"<ContentKind><scope> </scope>test</ContentKind>", {{K::Test, ""}, std::nullopt}},
        {"<ContentKind><scope> </scope>test<scope> urn:w </scope></ContentKind>",
         {{K::Test, ""}, "urn:w"}},
        {"<ContentKind/>", {{K::Other, ""}, std::nullopt}},
        {"<ContentKind>Rating-Bump</ContentKind>", {{K::Other, "Rating-Bump"}, std::nullopt}},
        {"<ContentKind other=\"x\"><Extra/>episode</ContentKind>",
         {{K::Episode, ""}, std::nullopt}},
    };
    for (const auto& [element, expected] : cases) EXPECT_EQ(kind_of(element), expected) << element;
}

// Text has its entities decoded and its surrounding spaces trimmed, so "  a &amp; b  " becomes "a
// & b". The language comes from an attribute or a child element, is trimmed, and is absent when
// blank.
TEST(ReaderValues, LanguageStrings) {
    const std::pair<std::string_view, LanguageString> cases[] = {
        {"<Annotation>plain</Annotation>", {"plain", std::nullopt}},
        {"<Annotation language=\" en \">with language</Annotation>", {"with language", "en"}},
        {"<Annotation language=\"  \">blank language</Annotation>",
         {"blank language", std::nullopt}},
        {"<Annotation><language>fr</language>child</Annotation>", {"child", "fr"}},
        {"<Annotation/>", {"", std::nullopt}},
        {"<Annotation>  a &amp; b  </Annotation>", {"a & b", std::nullopt}},
    };
    for (const auto& [element, expected] : cases) {
        EXPECT_EQ(read(make_cpl({.before_title = element})).annotation, expected) << element;
    }
}

// ContentVersion Ids are kept as plain strings, so not-a-uuid and urn:uuid:1 both read. An empty
// Agency reads as an empty string, while a missing one fails in the error table. The Audience
// scope keeps its spaces, unlike the trimmed ContentKind scope, and the unknown Other child of
// ExtensionProperties is skipped.
TEST(ReaderValues, HeaderElements) {
    const CompositionPlaylist cpl = read(make_cpl({.after_title = R"(
  <ContentVersionList>
    <ContentVersion><Id>not-a-uuid</Id><LabelText language="en">v1</LabelText></ContentVersion>
    <ContentVersion><Id>urn:uuid:1</Id></ContentVersion>
  </ContentVersionList>
  <EditRate>24000 1001</EditRate>
  <TotalRunningTime>01:00:00</TotalRunningTime>
  <LocaleList>
    <Locale>
      <LanguageList><Language>en</Language><Language/><Language> fr </Language></LanguageList>
      <RegionList><Region>US</Region></RegionList>
      <ContentMaturityRatingList>
        <ContentMaturityRating><Agency/><Rating>PG</Rating>
          <Audience scope=" s ">everyone</Audience></ContentMaturityRating>
      </ContentMaturityRatingList>
    </Locale>
    <Locale/>
  </LocaleList>
  <ExtensionProperties><Other>x</Other><MaxCLL>1000</MaxCLL><MaxFALL>+400</MaxFALL>
    <ApplicationIdentification>http://www.smpte-ra.org/ns/2067-21/2016</ApplicationIdentification>
  </ExtensionProperties>
  <CompositionTimecode><TimecodeDropFrame>yes</TimecodeDropFrame><TimecodeRate>24</TimecodeRate>
    <TimecodeStartAddress>00:00:00:00</TimecodeStartAddress></CompositionTimecode>
)"}));
    ASSERT_TRUE(cpl.content_version_list);
    EXPECT_EQ(cpl.content_version_list->content_version,
              (std::vector<ContentVersion>{{"not-a-uuid", LanguageString{"v1", "en"}},
                                           {"urn:uuid:1", std::nullopt}}));
    EXPECT_EQ(cpl.edit_rate, (EditRate{24000, 1001}));
    EXPECT_EQ(cpl.total_running_time, "01:00:00");
    ASSERT_TRUE(cpl.locale_list);
    ASSERT_EQ(cpl.locale_list->locale.size(), 2u);
    // The entry before fr starts with a no-break space, U+00A0, which is not XML white space and
    // so is kept, while the ASCII space after fr goes.
    const Locale& locale = cpl.locale_list->locale[0];
    // Language entries are stored as read: only the markup white space goes, empty ones stay.
    EXPECT_EQ(locale.language_list->language,
              (std::vector<LanguageTag>{{"en"}, {""}, {"\u00a0fr"}}));
    EXPECT_EQ(locale.region_list->region, std::vector<std::string>{"US"});
    EXPECT_EQ(locale.content_maturity_rating_list->content_maturity_rating,
              (std::vector<ContentMaturityRating>{{"", "PG", AudienceElement{" s ", "everyone"}}}));
    // An empty Locale element reads as a default Locale, with every optional list absent.
    EXPECT_EQ(cpl.locale_list->locale[1], Locale{});
    // MaxFALL was written as +400, so a leading plus sign is accepted.
    EXPECT_EQ(cpl.extension_properties,
              (ExtensionProperties{"http://www.smpte-ra.org/ns/2067-21/2016", 1000, 400}));
    // The word yes counts as true for TimecodeDropFrame.
    EXPECT_EQ(cpl.composition_timecode, (CompositionTimecode{true, 24, "00:00:00:00"}));
}

// A container element that is present but empty gives an engaged default value rather than
// nullopt. An EditRate holding only white space gives no edit rate at all. A sequence with an
// empty resource list reads with no resources.
TEST(ReaderValues, EmptyContainersAreEmptyNotMissing) {
    const CompositionPlaylist cpl = read(make_cpl({
        .after_title =
            "<LocaleList/><ExtensionProperties/><CompositionTimecode/><EditRate> </EditRate>",
        .segments = segment("") + segment(sequence("MainAudioSequence", "")),
    }));
    EXPECT_EQ(cpl.locale_list, LocaleList{});
    EXPECT_EQ(cpl.extension_properties, ExtensionProperties{});
    EXPECT_EQ(cpl.composition_timecode, CompositionTimecode{});
    EXPECT_FALSE(cpl.edit_rate);
    ASSERT_EQ(cpl.segment_list.segment.size(), 2u);
    EXPECT_EQ(cpl.segment_list.segment[0].sequence_list, SequenceList{});
    EXPECT_TRUE(cpl.segment_list.segment[1]
                    .sequence_list.main_audio_sequence.at(0)
                    .resource_list.resource.empty());
    // An empty segments fragment reads as an empty segment vector rather than failing.
    EXPECT_TRUE(read(make_cpl({.segments = ""})).segment_list.segment.empty());
}

// The words true, yes and false are accepted in every case tested here, as are 1 and 0. Single
// letters are tested only in lower case, and the error table shows that Y fails.
TEST(ReaderValues, TimecodeDropFrameWords) {
    const std::pair<std::string_view, bool> cases[] = {
        {"true", true}, {"1", true},  {"TRUE", true}, {"yes", true},    {"Yes", true},
        {"YES", true},  {"y", true},  {"t", true},    {"false", false}, {"0", false},
        {"No", false},  {"n", false}, {"f", false},   {"FALSE", false},
    };
    for (const auto& [word, expected] : cases) {
        const std::string element = fmt::format(
            "<CompositionTimecode><TimecodeDropFrame>{}</TimecodeDropFrame></CompositionTimecode>",
            word);
        EXPECT_EQ(
            read(make_cpl({.after_title = element})).composition_timecode->timecode_drop_frame,
            expected)
            << word;
    }
}

// Reads one resource through a single MainImageSequence in one segment. at() throws if the
// document does not have that shape.
Resource resource_of(std::string_view resource) {
    const CompositionPlaylist cpl =
        read(make_cpl({.segments = segment(sequence("MainImageSequence", resource))}));
    return cpl.segment_list.segment.at(0)
        .sequence_list.main_image_sequence.at(0)
        .resource_list.resource.at(0);
}

// The minimal resource takes the largest u64 value as IntrinsicDuration and ignores the xsi:type
// attribute. Its Annotation is read, and all other optional fields stay empty.
TEST(ReaderValues, ResourcesAndMarkers) {
    const Resource minimal = resource_of(
        "<Resource xsi:type=\"TrackFileResourceType\"><Annotation>ignored?</Annotation>"
        "<Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>"
        "<IntrinsicDuration>18446744073709551615</IntrinsicDuration></Resource>");
    EXPECT_EQ(minimal.intrinsic_duration, 18446744073709551615u);
    EXPECT_EQ(minimal.annotation, (LanguageString{"ignored?", std::nullopt}));
    EXPECT_FALSE(minimal.edit_rate || minimal.entry_point || minimal.source_duration ||
                 minimal.source_encoding || minimal.track_file_id || minimal.repeat_count ||
                 minimal.key_id || minimal.hash);
    EXPECT_TRUE(minimal.marker.empty());

    // The full resource accepts a bare UUID Id, a braced TrackFileId and an edit rate with spaces
    // around a slash. It also takes a plus-signed EntryPoint, reads an empty KeyId as absent and
    // trims the Hash.
    const Resource full = resource_of(R"(<Resource>
        <Id>0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>
        <EditRate> 30000 / 1001 </EditRate>
        <IntrinsicDuration>100</IntrinsicDuration><EntryPoint>+5</EntryPoint>
        <SourceDuration>90</SourceDuration>
        <SourceEncoding>urn:uuid:11111111-2222-3333-4444-555555555555</SourceEncoding>
        <TrackFileId>{66666666-7777-8888-9999-aaaaaaaaaaaa}</TrackFileId>
        <RepeatCount>2</RepeatCount><KeyId/><Hash> aGFzaA== </Hash>
        <Marker><Annotation language="en">first</Annotation>
          <Label scope="  ">  FFOC  </Label><Offset>0</Offset></Marker>
        <Marker><Label scope=" urn:s ">FFEC</Label><Offset>89</Offset></Marker>
      </Resource>)");
    EXPECT_EQ(full.edit_rate, (EditRate{30000, 1001}));
    EXPECT_EQ(full.entry_point, 5u);
    EXPECT_EQ(full.source_duration, 90u);
    EXPECT_EQ(to_string(*full.source_encoding), "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(to_string(*full.track_file_id), "66666666-7777-8888-9999-aaaaaaaaaaaa");
    EXPECT_EQ(full.repeat_count, 2u);
    EXPECT_FALSE(full.key_id);
    EXPECT_EQ(full.hash, "aGFzaA==");
    ASSERT_EQ(full.marker.size(), 2u);
    // Labels are trimmed before matching: FFOC becomes its own Kind with empty text, and the blank
    // scope is dropped. FFEC is read as Kind::Other keeping its text, with its scope trimmed, and
    // to_string gives that text back.
    EXPECT_EQ(full.marker[0],
              (MarkerInfo{"first", {{MarkerLabel::Kind::FFOC, ""}, std::nullopt}, 0}));
    EXPECT_EQ(full.marker[1],
              (MarkerInfo{std::nullopt, {{MarkerLabel::Kind::Other, "FFEC"}, "urn:s"}, 89}));
    EXPECT_EQ(to_string(full.marker[1].label), "FFEC");
}

// Each known sequence element is appended to its own vector, and repeated adjacent ones
// accumulate. The segment Annotation and UnknownSequence are skipped without error.
TEST(ReaderValues, SequenceListsByKind) {
    const std::string sequences = "<Annotation>segment notes</Annotation>" +
                                  sequence("MarkerSequence") + sequence("MainImageSequence") +
                                  sequence("MainAudioSequence") + sequence("MainAudioSequence") +
                                  sequence("SubtitlesSequence") + sequence("SubtitlesSequence") +
                                  sequence("HearingImpairedCaptionsSequence") +
                                  sequence("ForcedNarrativeSequence") + sequence("IABSequence") +
                                  sequence("ISXDSequence") + "<UnknownSequence/>";
    const SequenceList list =
        read(make_cpl({.segments = segment(sequences)})).segment_list.segment.at(0).sequence_list;
    EXPECT_EQ(list.marker_sequence.size(), 1u);
    EXPECT_EQ(list.main_image_sequence.size(), 1u);
    EXPECT_EQ(list.main_audio_sequence.size(), 2u);
    EXPECT_EQ(list.subtitles_sequence.size(), 2u);
    EXPECT_EQ(list.hearing_impaired_captions_sequence.size(), 1u);
    EXPECT_EQ(list.forced_narrative_sequence.size(), 1u);
    EXPECT_EQ(list.iab_sequence.size(), 1u);
    EXPECT_EQ(list.isxd_sequence.size(), 1u);

    // MainSubtitleSequence fills subtitles_sequence, the same vector that SubtitlesSequence
    // elements go to.
    const SequenceList main_subtitles =
        read(make_cpl({.segments = segment(sequence("MainSubtitleSequence") +
                                           sequence("MainSubtitleSequence"))}))
            .segment_list.segment.at(0)
            .sequence_list;
    EXPECT_EQ(main_subtitles.subtitles_sequence.size(), 2u);
}

}  // namespace
}  // namespace pelvane::cpl
