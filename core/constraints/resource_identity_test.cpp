// Repeated Resource Ids on CPL texts: a Resource written again identically is no duplicate, one
// that differs in any child or attribute is, wherever either stands.
#include "core/constraints/resource_identity.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constraints/core_validators.hpp"
#include "core/cpl/reader.hpp"
#include "xml/parser.hpp"

namespace pelvane::constraints {
namespace {
// Named: the module's test files compile as one unit, where these helpers' names recur.
namespace resource_identity {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::string_view kRepeatedId = "urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b";

// A track-file Resource with every child a repeat could change.
std::string resource(std::string_view changes_before_end = "",
                     std::string_view source_duration = "240", std::string_view note = "a") {
    return fmt::format(
        "<Resource xsi:type=\"TrackFileResourceType\" ext:note=\"{}\">\n"
        "  <Id>{}</Id>\n"
        "  <Annotation language=\"en\">Reel 1</Annotation>\n"
        "  <EditRate>24 1</EditRate>\n"
        "  <IntrinsicDuration>240</IntrinsicDuration>\n"
        "  <EntryPoint>0</EntryPoint>\n"
        "  <SourceDuration>{}</SourceDuration>\n"
        "  <TrackFileId>urn:uuid:7a1b2c3d-0000-4000-8000-00000000000a</TrackFileId>{}\n"
        "</Resource>\n",
        note, kRepeatedId, source_duration, changes_before_end);
}

// The same Resource written otherwise: another prefix for its namespace and for the attribute's,
// the attributes swapped, comments and other white space between its children.
std::string same_resource_written_otherwise(std::string_view ns) {
    return fmt::format(
        "<c:Resource xmlns:c=\"{}\" xmlns:e2=\"urn:example:ext\" e2:note=\"a\" "
        "xsi:type=\"TrackFileResourceType\"><!-- written again -->"
        "<c:Id>{}</c:Id><Annotation language=\"en\">Reel 1</Annotation>\t<EditRate>24 1</EditRate>"
        "<IntrinsicDuration>240</IntrinsicDuration><!-- --><EntryPoint>0</EntryPoint>"
        "<SourceDuration>240</SourceDuration>\r\n"
        "<TrackFileId>urn:uuid:7a1b2c3d-0000-4000-8000-00000000000a</TrackFileId></c:Resource>",
        ns, kRepeatedId);
}

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string sequence(std::string_view name, std::string_view track, std::string_view resources) {
    return fmt::format(
        "<{0}><Id>urn:uuid:1a2b3c4d-0000-4000-8000-0000000000{1}</Id>"
        "<TrackId>urn:uuid:1a2b3c4d-0000-4000-8000-0000000001{1}</TrackId>"
        "<ResourceList>{2}</ResourceList></{0}>",
        name, track, resources);
}

std::string segment(std::string_view number, std::string_view sequences) {
    return fmt::format(
        "<Segment><Id>urn:uuid:5b5c1d7e-0000-4000-8000-0000000000{}</Id>"
        "<SequenceList>{}</SequenceList></Segment>",
        number, sequences);
}

std::string cpl_text(std::string_view ns, std::string_view segments) {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<CompositionPlaylist xmlns=\"{}\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:ext=\"urn:example:ext\">\n"
        "  <Id>urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f</Id>\n"
        "  <IssueDate>2024-01-01T00:00:00Z</IssueDate>\n"
        "  <ContentTitle>Title</ContentTitle>\n"
        "  <EditRate>24 1</EditRate>\n"
        "  <SegmentList>{}</SegmentList>\n"
        "</CompositionPlaylist>\n",
        ns, segments);
}

// The UniqueResourceId findings of the CPL, as "segment: message".
std::vector<std::string> duplicates(const std::string& text) {
    auto cpl = cpl::parse_cpl(text);
    EXPECT_TRUE(cpl) << (cpl ? "" : cpl.error().message());
    if (!cpl) return {"not read"};
    std::vector<std::string> out;
    for (const auto& finding : CoreConstraints2016{}.validate_cpl(*cpl)) {
        if (finding.code != "ST2067-2:2016:6.1/UniqueResourceId") continue;
        EXPECT_EQ(finding.severity, diagnostics::IssueSeverity::Error);
        out.push_back(
            fmt::format("{}: {}", finding.location.segment.value_or(99), finding.message));
    }
    return out;
}

std::string error_in(std::string_view sequence_name, int segment) {
    return fmt::format("{}: Duplicate Resource Id '{}' in {} segment {}", segment - 1,
                       kRepeatedId.substr(9), sequence_name, segment);
}

TEST(RepeatedResources, OnlyARepeatThatDiffersIsADuplicate) {
    const std::string r = resource();
    const std::string image = "MainImageSequence";
    const std::string audio = "MainAudioSequence";
    struct Case {
        const char* name;
        std::string segments;
        std::vector<std::string> expected;
    };
    const auto cases_in = [&](std::string_view ns) {
        return std::vector<Case>{
            {"identical, twice in one sequence",
             segment("01", sequence(image, "01", r + same_resource_written_otherwise(ns))),
             {}},
            {"identical, in two segments",
             segment("01", sequence(image, "01", r)) + segment("02", sequence(image, "01", r)),
             {}},
            {"identical, in two sequences",
             segment("01", sequence(audio, "02", r) + sequence(audio, "03", r)),
             {}},
            {"one child differs",
             segment("01", sequence(image, "01", r + resource("", "120"))),
             {error_in(image, 1)}},
            {"one child added",
             segment("01", sequence(image, "01", r + resource("<RepeatCount>2</RepeatCount>"))),
             {error_in(image, 1)}},
            {"an attribute differs",
             segment("01", sequence(image, "01", r + resource("", "240", "b"))),
             {error_in(image, 1)}},
            {"a child's attribute differs",
             segment("01", sequence(image, "01", r + replaced(r, "\"en\"", "\"fr\""))),
             {error_in(image, 1)}},
            {"the Id in other letters is other text",
             segment("01", sequence(image, "01", r + replaced(r, "0f3c4a52", "0F3C4A52"))),
             {error_in(image, 1)}},
            {"a differing repeat in another segment and sequence names its own",
             segment("01", sequence(image, "01", r)) +
                 segment("02",
                         sequence(image, "01", r) + sequence(audio, "02", resource("", "120"))),
             {error_in(audio, 2)}},
            {"after a differing repeat, no repeat is identical to all before it",
             segment("01", sequence(image, "01", r + resource("", "120") + r)),
             {error_in(image, 1), error_in(image, 1)}},
        };
    };
    // The ST 2067-3 text is judged on the schema check's parse, any other on a parse of its own.
    for (std::string_view ns : {"http://www.smpte-ra.org/schemas/2067-3/2016",
                                "http://example.com/not-a-cpl-namespace"}) {
        for (const auto& c : cases_in(ns)) {
            SCOPED_TRACE(fmt::format("{} / {}", c.name, ns));
            EXPECT_THAT(duplicates(cpl_text(ns, c.segments)), ElementsAreArray(c.expected));
        }
    }
}

TEST(RepeatedResources, ATextThatDoesNotParseWithNamespacesHasNoIdenticalRepeats) {
    // The CPL reader ignores prefixes; the judge needs them declared.
    const std::string r = resource();
    const std::string text =
        replaced(cpl_text("http://example.com/cpl",
                          segment("01", sequence("MainImageSequence", "01", r + r))),
                 " xmlns:ext=\"urn:example:ext\"", "");
    ASSERT_FALSE(xml::parse(text));
    EXPECT_THAT(duplicates(text), ElementsAreArray({error_in("MainImageSequence", 1)}));
}

TEST(RepeatedResources, ElementIdentity) {
    const auto document = xml::parse(
        "<r xmlns=\"urn:p\" xmlns:p=\"urn:p\" xmlns:q=\"urn:p\">"
        "<a x=\"1\" y=\"2\"><b>t<![CDATA[u]]></b> <c/></a>"
        "<p:a y=\"2\" x=\"1\"><b>tu</b><!-- --><c></c></p:a>"
        "<a x=\"1\" y=\"2\"><b>t u</b><c/></a>"
        "<a x=\"1\" y=\"2\"><b>tu</b><c/><c/></a>"
        "<a x=\"1\" p:y=\"2\"><b>tu</b><c/></a>"
        "<a x=\"1\" q:y=\"2\"><b>tu</b><c/></a>"
        "<a p:n=\"1\" q:n=\"1\"/>"
        "<a p:n=\"1\" q:n=\"2\"/>"
        "</r>");
    ASSERT_TRUE(document);
    std::vector<xml::NodeId> a;
    for (xml::NodeId child : document->children(*document->document_element())) a.push_back(child);
    ASSERT_EQ(a.size(), 8u);
    // Same attributes in another order, CDATA joined with text, a comment and white space between
    // children: identical; unprefixed and prefixed names in one namespace are one name.
    EXPECT_TRUE(identical_elements(*document, a[0], a[1]));
    // White space inside a child's text counts; so do an extra child and an attribute's namespace.
    EXPECT_FALSE(identical_elements(*document, a[0], a[2]));
    EXPECT_FALSE(identical_elements(*document, a[0], a[3]));
    EXPECT_FALSE(identical_elements(*document, a[0], a[4]));
    // Two prefixes of one namespace name the same attribute.
    EXPECT_TRUE(identical_elements(*document, a[4], a[5]));
    // Each attribute must find its equal both ways, also where one name is written twice.
    EXPECT_FALSE(identical_elements(*document, a[6], a[7]));
    EXPECT_FALSE(identical_elements(*document, a[7], a[6]));
}

TEST(RepeatedResources, TextAfterTheRootElementLeavesIdenticalRepeatsAlone) {
    // The reader reads to the root's end; where the schema check's parse fails on what follows,
    // the judge's own parse reads as far as the reader.
    const std::string r = resource();
    const std::string text = cpl_text("http://www.smpte-ra.org/schemas/2067-3/2016",
                                      segment("01", sequence("MainImageSequence", "01", r + r))) +
                             "<junk/>\n";
    EXPECT_THAT(duplicates(text), IsEmpty());
}

}  // namespace resource_identity
}  // namespace
}  // namespace pelvane::constraints
