// The CPL reader pipeline: root record, model values, error texts, prefixes and the strict
// options.
#include "core/cpl/reader.hpp"
#include "core/cpl/value_types.hpp"

#include <gtest/gtest.h>

#include "core/cpl/test_support.hpp"

namespace pelvane::cpl {
namespace {

using testing::CplParts;
using testing::make_cpl;
using testing::segment;
using testing::sequence;

// Returns the error message, or the marker "(read)" on success. An expectation on an error text
// then fails with a readable mismatch instead of calling error() on a value.
std::string error_of(const std::expected<CompositionPlaylist, CplParseError>& result) {
    return result ? std::string("(read)") : result.error().message();
}

// The default make_cpl document reads with both signature flags false. The model keeps the whole
// input as source_xml.
TEST(CplReader, ReadsAMinimalCplWithReaderSetMembers) {
    const std::string text = make_cpl({});
    // A std::string converts to the string_view overload, which copies the text once into the
    // shared string that ends up as source_xml. The comparison below therefore checks content, not
    // identity.
    const auto cpl = parse_cpl(text);
    ASSERT_TRUE(cpl) << cpl.error().message();
    EXPECT_EQ(to_string(cpl->id), "8e097bb0-cff7-4969-a692-bad47bfb528f");
    EXPECT_EQ(cpl->issue_date, "2024-01-01T00:00:00Z");
    EXPECT_EQ(cpl->content_title, (LanguageString{"Title", std::nullopt}));
    EXPECT_TRUE(cpl->namespace_.is<CplNamespace::Imf2016>());
    EXPECT_FALSE(cpl->has_signer);
    EXPECT_FALSE(cpl->has_signature);
    EXPECT_EQ(cpl->source_xml, text);
    // The default document's content kind comes out as Kind::Other carrying the text "unknown",
    // with no scope.
    EXPECT_EQ(cpl->content_kind.value, (ContentKind{ContentKind::Kind::Other, "unknown"}));
    EXPECT_FALSE(cpl->content_kind.scope);
    // The document has one segment with one main image sequence, and its first resource has an
    // IntrinsicDuration of 24. at() throws instead of reading past an empty vector if that shape
    // changes.
    ASSERT_EQ(cpl->segment_list.segment.size(), 1u);
    const auto& resources = cpl->segment_list.segment[0].sequence_list.main_image_sequence.at(0);
    EXPECT_EQ(resources.resource_list.resource.at(0).intrinsic_duration, 24u);
}

// The namespace is classified from the root's xmlns value. Surrounding white space is tolerated:
// the case with a leading space and a trailing newline still gives Imf2016. Any other difference,
// such as a trailing slash, gives Other with the URI kept. A root with no xmlns gives Other with
// an empty URI.
TEST(CplReader, NamespaceComesFromTheRootElement) {
    const std::pair<std::string_view, std::string> cases[] = {
        {" xmlns=\"http://www.smpte-ra.org/schemas/2067-3/2013\"", "Imf2013"},
        {" xmlns=\" http://www.smpte-ra.org/schemas/2067-3/2016\n\"", "Imf2016"},
        {" xmlns=\"http://www.smpte-ra.org/schemas/429-7/2006/CPL\"", "DCinema2006"},
        {" xmlns=\"http://www.smpte-ra.org/schemas/2067-3/2016/\"",
         "Other(\"http://www.smpte-ra.org/schemas/2067-3/2016/\")"},
        {"", "Other(\"\")"},
    };
    for (const auto& [attributes, expected] : cases) {
        // Only the root attributes change between cases, so the classification is the only thing
        // that differs.
        const auto cpl = parse_cpl(make_cpl({.root_attributes = attributes}));
        ASSERT_TRUE(cpl) << cpl.error().message();
        // debug_string renders the variant, and the attribute text is streamed as context when a
        // case fails.
        EXPECT_EQ(debug_string(cpl->namespace_), expected) << attributes;
    }
}

// Children are matched on local names, so the cpl:-prefixed copy of the default document must bind
// to the same segment list, id and title.
TEST(CplReader, PrefixedDocumentsReadLikeUnprefixedOnes) {
    const std::string plain = make_cpl({});
    std::string prefixed =
        "<cpl:CompositionPlaylist xmlns:cpl=\"http://www.smpte-ra.org/schemas/2067-3/2016\">"
        "<cpl:Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f</cpl:Id>"
        "<cpl:IssueDate>2024-01-01T00:00:00Z</cpl:IssueDate>"
        "<cpl:ContentTitle>Title</cpl:ContentTitle>"
        "<cpl:SegmentList><cpl:Segment><cpl:Id>urn:uuid:5b5c1d7e-0000-4000-8000-000000000003</"
        "cpl:Id>"
        "<cpl:SequenceList><cpl:MainImageSequence>"
        "<cpl:Id>urn:uuid:1a2b3c4d-0000-4000-8000-000000000001</cpl:Id>"
        "<cpl:TrackId>urn:uuid:1a2b3c4d-0000-4000-8000-000000000002</cpl:TrackId>"
        "<cpl:ResourceList><cpl:Resource><cpl:Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</"
        "cpl:Id>"
        "<cpl:IntrinsicDuration>24</cpl:IntrinsicDuration></cpl:Resource></cpl:ResourceList>"
        "</cpl:MainImageSequence></cpl:SequenceList></cpl:Segment></cpl:SegmentList>"
        "</cpl:CompositionPlaylist>";
    const auto a = parse_cpl(plain);
    const auto b = parse_cpl(prefixed);
    // Both documents must read before their fields are compared. ASSERT stops the test, so the ->
    // accesses below never touch an error.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->segment_list, b->segment_list);
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->content_title, b->content_title);
    // The root's own namespace counts, through its prefix.
    EXPECT_TRUE(b->namespace_.is<CplNamespace::Imf2016>());
}

// Any root element name is accepted. A root named Composition reads, and a PackingList root fails
// only when binding finds a required CPL field missing.
TEST(CplReader, RootNameIsNotChecked) {
    EXPECT_TRUE(parse_cpl(make_cpl({.root = "Composition"})));
    const std::string pkl =
        "<PackingList xmlns=\"http://www.smpte-ra.org/schemas/2067-2/2016/PKL\">"
        "<Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f</Id>"
        "<IssueDate>2024-01-01T00:00:00Z</IssueDate><AssetList/></PackingList>";
    // The PKL's Id and IssueDate bind as CPL fields, so ContentTitle is the field reported,
    // although SegmentList is missing as well.
    EXPECT_EQ(error_of(parse_cpl(pkl)), "XML parse error: missing field `ContentTitle`");
}

// Binding works on the tree of the original text, so CDATA content and the escaped &lt; in the
// scope attribute arrive as data. The annotation keeps its angle brackets, and the scope decodes
// to urn:a<b:c.
TEST(CplReader, MarkupInsideTextReachesTheModelUnchanged) {
    // A tag-like "<p:x" inside CDATA or an attribute value is data, not a tag.
    const std::string text = make_cpl({
        .before_title = "  <Annotation><![CDATA[see <p:x> and <q:y/>]]></Annotation>\n",
        .after_title = "  <ContentKind scope=\"urn:a&lt;b:c\">feature</ContentKind>\n",
    });
    const auto cpl = parse_cpl(text);
    ASSERT_TRUE(cpl) << cpl.error().message();
    EXPECT_EQ(cpl->annotation->text, "see <p:x> and <q:y/>");
    EXPECT_EQ(cpl->content_kind.scope, "urn:a<b:c");
    // source_xml is the original text with its escapes, not a re-serialised tree.
    EXPECT_EQ(cpl->source_xml, text);
}

// One table row: name labels the case in failure output, text is the whole document, and expected
// is the full message, compared exactly.
struct ErrorCase {
    std::string_view name;
    std::string text;
    std::string_view expected;
};

// Wraps a resource fragment in one MainImageSequence inside one segment, so only the resource
// content varies between cases.
std::string with_resource(std::string_view resource) {
    return make_cpl({.segments = segment(sequence("MainImageSequence", resource))});
}

// Builds a Resource with the fixed Id and appends extra, so IntrinsicDuration is present only when
// extra supplies it.
std::string resource_with(std::string_view extra) {
    return with_resource(fmt::format(
        "<Resource><Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>{}</Resource>", extra));
}

// Each binding error becomes CplParseError::Xml, whose message is "XML parse error: " followed by
// the binder's text. Repeated fields must be contiguous: the same element met again after a
// different sibling is a duplicate, as in the Marker, Resource, MainImageSequence and
// ContentVersion rows. MainSubtitleSequence and SubtitlesSequence fill one field reported as
// SubtitlesSequence, so using both names or splitting their run also fails. The duplicate is found
// before the bad Id inside the second run is read.
TEST(CplReader, BindingErrorsCarryTheReaderText) {
    // In the number rows, 18446744073709551616 is 2^64, one past the largest IntrinsicDuration,
    // and 4294967296 is too large for MaxFALL; both give "too large". A minus sign, a decimal
    // point or trailing letters give "invalid digit", and an empty element has its own message.
    // The resource edit rate 24/0 is echoed as '24 0', and a lone 24 fails as a CPL edit rate.
    const ErrorCase cases[] = {
        {"no IssueDate",
         "<CompositionPlaylist><Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f</Id>"
         "<ContentTitle>T</ContentTitle><SegmentList/></CompositionPlaylist>",
         "XML parse error: missing field `IssueDate`"},
        {"no SegmentList",
         "<CompositionPlaylist><Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f</Id>"
         "<IssueDate>x</IssueDate><ContentTitle>T</ContentTitle></CompositionPlaylist>",
         "XML parse error: missing field `SegmentList`"},
        {"two Ids",
         make_cpl({.after_title = "<Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f</Id>"}),
         "XML parse error: duplicate field `Id`"},
        {"bad Id",
         "<CompositionPlaylist><Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528</Id>"
         "<IssueDate>x</IssueDate><ContentTitle>T</ContentTitle><SegmentList/></"
         "CompositionPlaylist>",
         "XML parse error: Invalid UUID 'urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528': expected "
         "urn:uuid:<uuid> or bare UUID"},
        {"segment without SequenceList",
         make_cpl(
             {.segments =
                  "<Segment><Id>urn:uuid:5b5c1d7e-0000-4000-8000-000000000003</Id></Segment>"}),
         "XML parse error: missing field `SequenceList`"},
        {"sequence without ResourceList",
         make_cpl({.segments = segment(
                       "<MainAudioSequence><Id>urn:uuid:1a2b3c4d-0000-4000-8000-000000000001</Id>"
                       "<TrackId>urn:uuid:1a2b3c4d-0000-4000-8000-000000000002</TrackId>"
                       "</MainAudioSequence>")}),
         "XML parse error: missing field `ResourceList`"},
        {"sequence without TrackId",
         make_cpl({.segments = segment(
                       "<MainAudioSequence><Id>urn:uuid:1a2b3c4d-0000-4000-8000-000000000001</Id>"
                       "<ResourceList/></MainAudioSequence>")}),
         "XML parse error: missing field `TrackId`"},
        {"resource without IntrinsicDuration",
         with_resource(
             "<Resource><Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id></Resource>"),
         "XML parse error: missing field `IntrinsicDuration`"},
        {"duration too large",
         with_resource("<Resource><Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>"
                       "<IntrinsicDuration>18446744073709551616</IntrinsicDuration></Resource>"),
         "XML parse error: number too large to fit in target type"},
        {"negative duration",
         with_resource("<Resource><Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>"
                       "<IntrinsicDuration>-1</IntrinsicDuration></Resource>"),
         "XML parse error: invalid digit found in string"},
        {"empty duration",
         with_resource("<Resource><Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>"
                       "<IntrinsicDuration/></Resource>"),
         "XML parse error: cannot parse integer from empty string"},
        {"bad resource edit rate",
         resource_with("<EditRate>24/0</EditRate><IntrinsicDuration>1</IntrinsicDuration>"),
         "XML parse error: Invalid edit rate '24 0': expected 'numerator denominator'"},
        {"bad entry point",
         resource_with("<IntrinsicDuration>1</IntrinsicDuration><EntryPoint>1.5</EntryPoint>"),
         "XML parse error: invalid digit found in string"},
        {"bad track file id",
         resource_with("<IntrinsicDuration>1</IntrinsicDuration><TrackFileId>x</TrackFileId>"),
         "XML parse error: Invalid UUID 'x': expected urn:uuid:<uuid> or bare UUID"},
        {"marker without Offset",
         resource_with("<IntrinsicDuration>1</IntrinsicDuration>"
                       "<Marker><Label>FFOC</Label></Marker>"),
         "XML parse error: missing field `Offset`"},
        {"marker without Label",
         resource_with("<IntrinsicDuration>1</IntrinsicDuration>"
                       "<Marker><Offset>0</Offset></Marker>"),
         "XML parse error: missing field `Label`"},
        {"label with two scopes",
         resource_with(
             "<IntrinsicDuration>1</IntrinsicDuration>"
             "<Marker><Label scope=\"a\">FFOC<scope>b</scope></Label><Offset>0</Offset></Marker>"),
         "XML parse error: duplicate field `scope`"},
        {"markers in two runs",
         resource_with("<IntrinsicDuration>1</IntrinsicDuration>"
                       "<Marker><Label>FFOC</Label><Offset>0</Offset></Marker><Hash>h</Hash>"
                       "<Marker><Label>LFOC</Label><Offset>1</Offset></Marker>"),
         "XML parse error: duplicate field `Marker`"},
        {"resources in two runs",
         with_resource(std::string(testing::kResource) + "<!-- c --><Foo/>" +
                       std::string(testing::kResource)),
         "XML parse error: duplicate field `Resource`"},
        {"main image sequences in two runs",
         make_cpl(
             {.segments = segment(sequence("MainImageSequence") + sequence("MainAudioSequence") +
                                  sequence("MainImageSequence"))}),
         "XML parse error: duplicate field `MainImageSequence`"},
        {"both subtitle names",
         make_cpl({.segments =
                       segment(sequence("MainSubtitleSequence") + sequence("SubtitlesSequence"))}),
         "XML parse error: duplicate field `SubtitlesSequence`"},
        {"second subtitle run, met before its content",
         make_cpl(
             {.segments = segment(sequence("SubtitlesSequence") + "<!-- c -->\n" +
                                  "<MainSubtitleSequence><Id>bad</Id></MainSubtitleSequence>")}),
         "XML parse error: duplicate field `SubtitlesSequence`"},
        {"subtitle runs interrupted",
         make_cpl({.segments = segment(sequence("MainSubtitleSequence") + sequence("IABSequence") +
                                       sequence("MainSubtitleSequence"))}),
         "XML parse error: duplicate field `SubtitlesSequence`"},
        {"content kind text interrupted",
         make_cpl({.after_title = "<ContentKind>fea<b/>ture</ContentKind>"}),
         "XML parse error: duplicate field `text`"},
        {"two content kind scopes",
         make_cpl(
             {.after_title = "<ContentKind scope=\"a\">feature<scope>b</scope></ContentKind>"}),
         "XML parse error: duplicate field `scope`"},
        {"scope element after a kept one",
         make_cpl(
             {.after_title = "<ContentKind><scope>a</scope>feature<scope> </scope></ContentKind>"}),
         "XML parse error: duplicate field `scope`"},
        {"annotation with two languages",
         make_cpl(
             {.before_title = "<Annotation language=\"en\">a<language>fr</language></Annotation>"}),
         "XML parse error: duplicate field `language`"},
        {"empty content version list", make_cpl({.after_title = "<ContentVersionList/>"}),
         "XML parse error: missing field `ContentVersion`"},
        {"content version without Id",
         make_cpl({.after_title = "<ContentVersionList><ContentVersion><LabelText>x</LabelText>"
                                  "</ContentVersion></ContentVersionList>"}),
         "XML parse error: missing field `Id`"},
        {"content versions in two runs",
         make_cpl({.after_title =
                       "<ContentVersionList><ContentVersion><Id>a</Id></ContentVersion><X/>"
                       "<ContentVersion><Id>b</Id></ContentVersion></ContentVersionList>"}),
         "XML parse error: duplicate field `ContentVersion`"},
        {"empty language list",
         make_cpl({.after_title = "<LocaleList><Locale><LanguageList/></Locale></LocaleList>"}),
         "XML parse error: missing field `Language`"},
        {"empty region list",
         make_cpl({.after_title = "<LocaleList><Locale><RegionList/></Locale></LocaleList>"}),
         "XML parse error: missing field `Region`"},
        {"two language lists",
         make_cpl({.after_title =
                       "<LocaleList><Locale><LanguageList><Language>en</Language>"
                       "</LanguageList><LanguageList><Language>fr</Language></LanguageList>"
                       "</Locale></LocaleList>"}),
         "XML parse error: duplicate field `LanguageList`"},
        {"rating without agency",
         make_cpl({.after_title =
                       "<LocaleList><Locale><ContentMaturityRatingList><ContentMaturityRating>"
                       "<Rating>PG</Rating></ContentMaturityRating></ContentMaturityRatingList>"
                       "</Locale></LocaleList>"}),
         "XML parse error: missing field `Agency`"},
        {"audience text interrupted",
         make_cpl({.after_title =
                       "<LocaleList><Locale><ContentMaturityRatingList><ContentMaturityRating>"
                       "<Agency>a</Agency><Audience>x<y/>z</Audience></ContentMaturityRating>"
                       "</ContentMaturityRatingList></Locale></LocaleList>"}),
         "XML parse error: duplicate field `$text`"},
        {"bad MaxCLL",
         make_cpl(
             {.after_title = "<ExtensionProperties><MaxCLL>-1</MaxCLL></ExtensionProperties>"}),
         "XML parse error: invalid digit found in string"},
        {"MaxFALL too large",
         make_cpl({.after_title =
                       "<ExtensionProperties><MaxFALL>4294967296</MaxFALL></ExtensionProperties>"}),
         "XML parse error: number too large to fit in target type"},
        {"upper-case Y drop frame",
         make_cpl({.after_title = "<CompositionTimecode><TimecodeDropFrame>Y</TimecodeDropFrame>"
                                  "</CompositionTimecode>"}),
         "XML parse error: Invalid boolean value 'Y'"},
        {"empty drop frame",
         make_cpl(
             {.after_title = "<CompositionTimecode><TimecodeDropFrame/></CompositionTimecode>"}),
         "XML parse error: Invalid boolean value ''"},
        {"bad timecode rate",
         make_cpl(
             {.after_title =
                  "<CompositionTimecode><TimecodeRate>24fps</TimecodeRate></CompositionTimecode>"}),
         "XML parse error: invalid digit found in string"},
        {"bad cpl edit rate", make_cpl({.after_title = "<EditRate>24</EditRate>"}),
         "XML parse error: Invalid edit rate '24': expected 'numerator denominator'"},
    };
    // Among the rows, a scope or language given both as attribute and child is a duplicate. A
    // blank scope element after a kept non-blank one is also rejected. Interrupting ContentKind or
    // Audience text with an element fails, under the names text and $text. The case name is
    // streamed so a mismatch points at its row.
    for (const auto& c : cases) EXPECT_EQ(error_of(parse_cpl(c.text)), c.expected) << c.name;
}

// A CPL ends at its root's end tag: what follows it is not read, and the text is kept whole for
// the schema check, which reports it.
TEST(CplReader, NothingAfterTheRootElementIsRead) {
    const std::string cpl_text = make_cpl({});
    // The trailers are a comment with blank lines, a stray element, bare text, malformed markup
    // and a DOCTYPE. None may fail the read, because parsing stops at the root's end tag.
    for (const std::string trailer :
         {"\n<!-- after -->\n  \n", "<Stray>x</Stray>", "text", "<a><b></a>", "<!DOCTYPE x>"}) {
        const std::string text = cpl_text + trailer;
        // strict_unknown_xml is on, so the unknown-token scan runs over the same tree. That tree
        // also ends at the root, so the trailers do not trip the scan.
        const auto cpl = parse_cpl_with_options(text, CplParseOptions{.strict_unknown_xml = true});
        ASSERT_TRUE(cpl) << trailer << ": " << cpl.error().message();
        EXPECT_EQ(to_string(cpl->id), "8e097bb0-cff7-4969-a692-bad47bfb528f");
        // source_xml keeps the trailer, so the later schema check still has it to report.
        EXPECT_EQ(cpl->source_xml, text);
    }
}

// Malformed input fails with the parser's message under the "XML parse error: " prefix. Only
// prefixes are compared, so anything the parser appends after them does not matter.
TEST(CplReader, MalformedXmlFailsWithTheParserText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "XML parse error: Document must have a root element"},
        {"text<a/>", "XML parse error: Content found outside of root element"},
        {"<a><b></a>", "XML parse error: Mismatched end tag: expected </b>, found </a>"},
    };
    for (const auto& [text, prefix] : cases) {
        // The parse is repeated here only to stream the actual message when the prefix does not
        // match.
        EXPECT_TRUE(error_of(parse_cpl(text)).starts_with(prefix)) << error_of(parse_cpl(text));
    }
    const auto error = parse_cpl("<a><b></a>");
    ASSERT_FALSE(error);
    EXPECT_TRUE(error.error().is<CplParseError::Xml>());
    // Besides its message, the Xml error exposes a non-null source(), the cause it wraps.
    EXPECT_NE(error.error().source(), nullptr);
}

}  // namespace
}  // namespace pelvane::cpl
