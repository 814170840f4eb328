// The CPL schema check end to end: small CPLs with one violation each in both editions, the
// aborting failures, the code mapping and the message forms.
#include "core/constraints/cpl_schema_check.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/cpl/reader.hpp"
#include "core/diagnostics/report.hpp"

namespace pelvane::constraints {
namespace {

using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;

// The two namespaces the check treats as the two editions of the schema. make_cpl maps these exact
// strings to Imf2013 and Imf2016 and any other string to Other, so a namespace that differs by
// even one character skips the check.
constexpr std::string_view kNs2013 = "http://www.smpte-ra.org/schemas/2067-3/2013";
constexpr std::string_view kNs2016 = "http://www.smpte-ra.org/schemas/2067-3/2016";

// A small CPL valid in both editions; "{NS}" stands for the edition's namespace.
constexpr std::string_view kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<CompositionPlaylist xmlns="{NS}" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <Id>urn:uuid:8f1b6c59-4c1e-4b3b-9d5f-0c7c1a3b2a10</Id>
  <IssueDate>2024-01-01T00:00:00Z</IssueDate>
  <ContentTitle>Title</ContentTitle>
  <ContentKind scope="http://example.com/kinds">feature</ContentKind>
  <CompositionTimecode>
    <TimecodeDropFrame>false</TimecodeDropFrame>
    <TimecodeRate>24</TimecodeRate>
    <TimecodeStartAddress>00:00:00:00</TimecodeStartAddress>
  </CompositionTimecode>
  <EditRate>24 1</EditRate>
  <TotalRunningTime>00:00:10</TotalRunningTime>
  <ExtensionProperties><x:Extra xmlns:x="urn:example:x"><x:Any>1</x:Any></x:Extra></ExtensionProperties>
  <SegmentList>
    <Segment>
      <Id>urn:uuid:0d9b2f1a-7f3e-4a52-8a3c-1b2c3d4e5f60</Id>
      <SequenceList>
        <MarkerSequence>
          <Id>urn:uuid:2a2b2c2d-3e3f-4041-8243-444546474849</Id>
          <TrackId>urn:uuid:5a5b5c5d-5e5f-4061-8263-646566676869</TrackId>
          <ResourceList>
            <Resource xsi:type="MarkerResourceType">
              <Id>urn:uuid:7a7b7c7d-7e7f-4081-8283-848586878889</Id>
              <IntrinsicDuration>240</IntrinsicDuration>
              <Marker>
                <Label>FFOC</Label>
                <Offset>0</Offset>
              </Marker>
            </Resource>
            <Resource xsi:type="TrackFileResourceType">
              <Id>urn:uuid:9a9b9c9d-9e9f-40a1-82a3-a4a5a6a7a8a9</Id>
              <IntrinsicDuration>240</IntrinsicDuration>
              <SourceEncoding>urn:uuid:babbbcbd-bebf-40c1-82c3-c4c5c6c7c8c9</SourceEncoding>
              <TrackFileId>urn:uuid:dadbdcdd-dedf-40e1-82e3-e4e5e6e7e8e9</TrackFileId>
            </Resource>
          </ResourceList>
        </MarkerSequence>
        <cc:MainImageSequence xmlns:cc="http://www.smpte-ra.org/schemas/2067-2/2016">
          <Id>not checked: no declaration in this namespace</Id>
        </cc:MainImageSequence>
      </SequenceList>
    </Segment>
  </SegmentList>
</CompositionPlaylist>
)";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text (at + to.size()), not at its start. A replacement
    // that itself contains `from` is therefore not scanned again, and the loop cannot run forever.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Fills the template's namespace first, then replaces only the first occurrence of `from` with
// `to`. A `to` holding "{NS}" therefore keeps it literally, which is why BenignVariantsStayValid
// substitutes again. An empty `from` returns the valid template unchanged.
std::string cpl_text(std::string_view ns, std::string_view from = {}, std::string_view to = {}) {
    std::string text = replace_all(std::string(kTemplate), "{NS}", ns);
    if (!from.empty()) {
        std::size_t at = text.find(from);
        // A `from` that no longer matches the template fails the test here. Otherwise the case
        // would silently check the unchanged, valid CPL and expect findings it can never get.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// Builds the model the check receives: the template's own Id, the edition chosen from the
// namespace string, and the text itself. Every finding's location.cpl_id must equal this id.
cpl::CompositionPlaylist make_cpl(std::string text, std::string_view ns) {
    cpl::CompositionPlaylist cpl;
    cpl.id = *types::ImfUuid::parse("8f1b6c59-4c1e-4b3b-9d5f-0c7c1a3b2a10");
    if (ns == kNs2013)
        cpl.namespace_.value = cpl::CplNamespace::Imf2013{};
    else if (ns == kNs2016)
        cpl.namespace_.value = cpl::CplNamespace::Imf2016{};
    else
        cpl.namespace_.value = cpl::CplNamespace::Other{std::string(ns)};
    // The check reads only this text. A model without it produces no findings at all (see
    // SkippedWithoutTextOrForOtherNamespaces).
    cpl.source_xml = std::move(text);
    return cpl;
}

std::vector<ValidationIssue> schema_findings(const std::string& text, std::string_view ns) {
    std::vector<ValidationIssue> out;
    validate_cpl_schema(make_cpl(text, ns), out);
    return out;
}

// " (at line L, column C)" of the first occurrence of a marker, found by text search.
std::string at(const std::string& text, std::string_view marker, std::size_t skip = 0) {
    // With skip = 1, the first match is passed over and the next is searched from offset + 1. This
    // is how a marker that occurs more than once in the text can still be located.
    std::size_t offset = text.find(marker);
    for (std::size_t i = 0; i < skip && offset != std::string::npos; ++i)
        offset = text.find(marker, offset + 1);
    EXPECT_NE(offset, std::string::npos) << marker;
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    // The suffix has the same form schema_error_message appends. This lets expected messages be
    // built from marker positions instead of hard-coded numbers, so editing the template does not
    // break them.
    return " (at line " + std::to_string(line) + ", column " +
           std::to_string(offset - line_start + 1) + ")";
}

// One expected finding: its code, its message without a position, and the text whose position the
// message must end with.
struct Expected {
    std::string_view code;
    std::string_view message;
    std::string_view marker;  // the node the finding is made at
    std::size_t skip = 0;     // occurrences of the marker to pass over
};

// One edit of the template (the first `from` becomes `to`) and every finding it must produce, in
// the order the check reports them.
struct ViolationCase {
    std::string_view name;
    std::string_view from;
    std::string_view to;
    std::vector<Expected> expected;
};

const std::vector<ViolationCase>& violation_cases() {
    // Some edits cascade. Swapping Label and Offset first reports Label missing and the sequence
    // unmet at the Marker start tag, then both children as unexpected. Markers ending in a space
    // ("<Resource ", "<Label ") match only a start tag with attributes. "junk" locates the finding
    // at the stray text itself, not at an element.
    static const std::vector<ViolationCase> cases = {
        {"missing required element",
         "<TimecodeRate>24</TimecodeRate>",
         "",
         {{"XSD/ElementMissing",
           "Expected at least 1 occurrence(s) of element 'TimecodeRate', found 0",
           "<CompositionTimecode>"},
          {"XSD/SchemaConstraintFailed", "Sequence must occur at least 1 time(s), found 0",
           "<CompositionTimecode>"},
          {"XSD/UnexpectedElement", "Unexpected element 'TimecodeStartAddress' in sequence",
           "<TimecodeStartAddress>"}}},
        {"element out of order",
         "<Label>FFOC</Label>\n                <Offset>0</Offset>",
         "<Offset>0</Offset>\n                <Label>FFOC</Label>",
         {{"XSD/ElementMissing", "Expected at least 1 occurrence(s) of element 'Label', found 0",
           "<Marker>"},
          {"XSD/SchemaConstraintFailed", "Sequence must occur at least 1 time(s), found 0",
           "<Marker>"},
          {"XSD/UnexpectedElement", "Unexpected element 'Offset' in sequence", "<Offset>"},
          {"XSD/UnexpectedElement", "Unexpected element 'Label' in sequence", "<Label>"}}},
        {"unexpected element",
         "</CompositionTimecode>",
         "<Bogus/></CompositionTimecode>",
         {{"XSD/UnexpectedElement", "Unexpected element 'Bogus' in sequence", "<Bogus/>"}}},
        {"bad boolean",
         "<TimecodeDropFrame>false<",
         "<TimecodeDropFrame>yes<",
         {{"XSD/TypeInvalid", "'yes' is not a valid boolean", "<TimecodeDropFrame>"}}},
        {"bad dateTime",
         "2024-01-01T00:00:00Z",
         "2024-01-01 00:00:00",
         {{"XSD/TypeInvalid", "'2024-01-01 00:00:00' is not a valid dateTime", "<IssueDate>"}}},
        {"bad positive integer",
         "<TimecodeRate>24<",
         "<TimecodeRate>0<",
         {{"XSD/TypeInvalid", "'0' is not a valid positiveInteger", "<TimecodeRate>"}}},
        {"bad non-negative integer",
         "<Offset>0<",
         "<Offset>-1<",
         {{"XSD/TypeInvalid", "'-1' is not a valid nonNegativeInteger", "<Offset>"}}},
        {"TotalRunningTime breaking its pattern",
         "<TotalRunningTime>00:00:10<",
         "<TotalRunningTime>0:00:10<",
         {{"XSD/PatternInvalid",
           "Value '0:00:10' does not match pattern '[0-9][0-9]:[0-5][0-9]:[0-5][0-9]'",
           "<TotalRunningTime>"}}},
        {"TimecodeStartAddress breaking its pattern",
         "<TimecodeStartAddress>00:00:00:00<",
         "<TimecodeStartAddress>00:00:60:00<",
         {{"XSD/PatternInvalid",
           "Value '00:00:60:00' does not match pattern "
           "'[0-2][0-9](:|/|;|,|\\.|\\+|\\-)[0-5][0-9](:|/|;|,|\\.|\\+|\\-)[0-5][0-9]"
           "(:|/|;|,|\\.|\\+|\\-)[0-5][0-9]'",
           "<TimecodeStartAddress>"}}},
        {"unknown attribute",
         "<CompositionPlaylist xmlns=",
         "<CompositionPlaylist foo=\"1\" xmlns=",
         {{"XSD/SchemaConstraintFailed",
           "Attribute 'foo' is not allowed (no wildcard permits additional attributes)",
           "<CompositionPlaylist"}}},
        {"unknown xsi:type",
         "xsi:type=\"MarkerResourceType\"",
         "xsi:type=\"NoSuchResourceType\"",
         {{"XSD/SchemaConstraintFailed", "xsi:type 'NoSuchResourceType' not found", "<Resource "}}},
        {"xsi:type not derived from the declared type",
         "xsi:type=\"MarkerResourceType\"",
         "xsi:type=\"MarkerType\"",
         {{"XSD/SchemaConstraintFailed",
           "xsi:type 'MarkerType' is not derived from the declared element type", "<Resource "}}},
        {"text in element-only content",
         "<CompositionTimecode>",
         "<CompositionTimecode>junk",
         {{"XSD/SchemaConstraintFailed",
           "Non-whitespace text content is not allowed in element-only content", "junk"}}},
        {"attribute of a simple-content type with a bad value",
         "<Label>FFOC</Label>",
         "<Label scope=\"a b\">FFOC</Label>",
         {{"XSD/TypeInvalid", "'a b' is not a valid anyURI", "<Label "}}},
        {"element with simple type holding an element",
         "<Offset>0</Offset>",
         "<Offset>0<b/></Offset>",
         {{"XSD/SchemaConstraintFailed",
           "Element 'Offset' has simple type 'NonNegativeInteger' but contains child elements",
           "<Offset>"}}},
    };
    return cases;
}

// The baseline every violation case relies on. The template, including its foreign-namespace
// extension and the sequence element in another namespace, must yield no findings in either
// edition.
TEST(CplSchemaCheck, TemplateIsValidInBothEditions) {
    for (std::string_view ns : {kNs2013, kNs2016}) {
        std::vector<ValidationIssue> out = schema_findings(cpl_text(ns), ns);
        // The ternary keeps front() from being called on an empty vector when the expectation
        // holds.
        EXPECT_TRUE(out.empty()) << ns << ": " << (out.empty() ? "" : out.front().message);
    }
}

// Each finding is flattened to "code | message", so one comparison catches a wrong order, an extra
// finding or a missing one. The position travels only in the message suffix, never in
// location.line.
TEST(CplSchemaCheck, OneViolationEachInBothEditions) {
    for (std::string_view ns : {kNs2013, kNs2016}) {
        for (const ViolationCase& c : violation_cases()) {
            std::string text = cpl_text(ns, c.from, c.to);
            std::vector<ValidationIssue> out = schema_findings(text, ns);
            std::vector<std::string> got, want;
            for (const ValidationIssue& issue : out) {
                got.push_back(issue.code + " | " + issue.message);
                EXPECT_EQ(issue.severity, IssueSeverity::Error) << c.name;
                // Every model from make_cpl carries the same fixed id, so an empty text yields the
                // id to compare against.
                EXPECT_EQ(issue.location.cpl_id, make_cpl("", ns).id) << c.name;
                EXPECT_FALSE(issue.location.line.has_value()) << c.name;
            }
            for (const Expected& e : c.expected)
                want.push_back(std::string(e.code) + " | " + std::string(e.message) +
                               at(text, e.marker, e.skip));
            // Compares the whole lists, so the cascade order of the checker is part of what is
            // frozen.
            EXPECT_EQ(got, want) << c.name << " in " << ns;
        }
    }
}

// The audience scope is required: a missing one is reported at the Audience element.
TEST(CplSchemaCheck, RequiredAttributeMissing) {
    // The LocaleList is inserted just before ExtensionProperties, where the 2016 sequence permits
    // it. This leaves the missing scope as the only finding. Only the 2016 edition is exercised.
    std::string in_order = cpl_text(
        kNs2016, "<ExtensionProperties>",
        "<LocaleList><Locale><ContentMaturityRatingList><ContentMaturityRating><Agency>urn:a"
        "</Agency><Rating>R</Rating><Audience>all</Audience></ContentMaturityRating>"
        "</ContentMaturityRatingList></Locale></LocaleList><ExtensionProperties>");
    std::vector<ValidationIssue> out = schema_findings(in_order, kNs2016);
    // ASSERT rather than EXPECT, so out[0] is never read from an empty vector.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, "XSD/SchemaConstraintFailed");
    EXPECT_EQ(out[0].message, "Required attribute 'scope' is missing" + at(in_order, "<Audience>"));
}

TEST(CplSchemaCheck, EditionDifferences) {
    // HashAlgorithm joined the track-file resource in 2016.
    std::string_view from = "</TrackFileId>";
    // The HashAlgorithm element follows TrackFileId inside the track-file resource.
    std::string_view to =
        "</TrackFileId>\n              <HashAlgorithm "
        "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>";
    // Valid in 2016, so the single 2013 finding below is due to the edition alone.
    EXPECT_TRUE(schema_findings(cpl_text(kNs2016, from, to), kNs2016).empty());
    std::string text = cpl_text(kNs2013, from, to);
    std::vector<ValidationIssue> out = schema_findings(text, kNs2013);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, "XSD/UnexpectedElement");
    // The marker has no ">" because the inserted start tag carries an Algorithm attribute.
    EXPECT_EQ(out[0].message,
              "Unexpected element 'HashAlgorithm' in sequence" + at(text, "<HashAlgorithm"));
}

TEST(CplSchemaCheck, BenignVariantsStayValid) {
    struct Benign {
        std::string_view name, from, to;
    };
    // Each variant must stay finding-free in both editions. Examples are white space around
    // dateTime and integer values (including "+24"), boolean "1", comments, processing
    // instructions and CDATA where content is simple or element-only, undeclared attributes on lax
    // foreign elements, xsi attributes on the root, and other timecode separators.
    const Benign cases[] = {
        {"dateTime without zone", "2024-01-01T00:00:00Z", "2024-01-01T00:00:00"},
        {"dateTime with fraction and offset", "2024-01-01T00:00:00Z",
         "2024-01-01T10:20:30.123+01:00"},
        {"dateTime with white space around", "2024-01-01T00:00:00Z",
         "\n    2024-01-01T00:00:00-05:00  "},
        {"boolean 1", "<TimecodeDropFrame>false<", "<TimecodeDropFrame>1<"},
        {"integers with white space", "<TimecodeRate>24<", "<TimecodeRate> +24 <"},
        {"comment and processing instruction in element-only content", "<CompositionTimecode>",
         "<CompositionTimecode><!-- note --><?pi data?>"},
        {"lax element of another namespace with a declared name",
         "<x:Extra xmlns:x=\"urn:example:x\">", "<x:Extra xmlns:x=\"urn:example:x\" x:a=\"1\">"},
        {"several lax elements", "</ExtensionProperties>",
         "<y:More xmlns:y=\"urn:example:y\"/></ExtensionProperties>"},
        {"xsi attributes are never reported",
         "<CompositionPlaylist xmlns=", "<CompositionPlaylist xsi:schemaLocation=\"a b\" xmlns="},
        {"prefixed CPL namespace", "<ContentTitle>Title</ContentTitle>",
         "<c:ContentTitle xmlns:c=\"{NS}\">Title</c:ContentTitle>"},
        {"CDATA in simple content", "<ContentTitle>Title<", "<ContentTitle><![CDATA[a<b]]><"},
        {"timecode with other separators", "<TimecodeStartAddress>00:00:00:00<",
         "<TimecodeStartAddress>23;59.59+00<"},
        {"running time with white space", "<TotalRunningTime>00:00:10<",
         "<TotalRunningTime>00:00:10<"},
    };
    for (std::string_view ns : {kNs2013, kNs2016}) {
        for (const Benign& b : cases) {
            // cpl_text fills "{NS}" before applying the edit, so this second pass resolves the
            // "{NS}" that the prefixed-namespace case places in `to`.
            std::string text = replace_all(cpl_text(ns, b.from, b.to), "{NS}", ns);
            std::vector<ValidationIssue> out = schema_findings(text, ns);
            EXPECT_TRUE(out.empty())
                << b.name << " in " << ns << ": " << (out.empty() ? "" : out.front().message);
        }
    }
}

// A cascade of 5,000 unexpected elements after the root start tag: the bound's worth of findings
// and one that counts the rest, as the report files them (and re-counts them under its own name
// for the file).
TEST(CplSchemaCheck, ACascadeIsBoundedAndCounted) {
    // 5,000 empty elements inserted right after the root start tag, ahead of Id.
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "<a/>";
    // This string ends the template's root start tag, so its first occurrence marks where the
    // inserted elements go.
    const std::string root = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    std::vector<ValidationIssue> out =
        schema_findings(cpl_text(kNs2016, root, root + many), kNs2016);
    // The missing Id and the unmet sequence, then every child unexpected: the 5,000 and the
    // template's nine.
    const std::string_view unexpected = diagnostics::kXsdUnexpectedElement;
    // 5,009 unexpected children are reported but 4,009 are counted in the summary. That means
    // kMaxFindingsPerCode must be 1,000 for the message below to hold. The total is the two
    // leading findings, the bound, and the single summary.
    ASSERT_EQ(out.size(), 2 + diagnostics::kMaxFindingsPerCode + 1);
    EXPECT_EQ(out[0].code, diagnostics::kXsdElementMissing);
    EXPECT_EQ(out[1].code, diagnostics::kXsdSchemaConstraintFailed);
    // The 5,000 inserted elements come first, so every kept finding is about 'a'. The template's
    // own children fall among the counted rest.
    for (std::size_t i = 2; i < 2 + diagnostics::kMaxFindingsPerCode; ++i) {
        ASSERT_EQ(out[i].code, unexpected) << i;
        ASSERT_THAT(out[i].message, ::testing::StartsWith("Unexpected element 'a' in sequence"));
    }
    const ValidationIssue& summary = out.back();
    EXPECT_EQ(summary.code, unexpected);
    EXPECT_EQ(summary.severity, IssueSeverity::Error);
    // The summary names the CPL by its id, not by a file, and keeps Error severity.
    EXPECT_EQ(summary.message, fmt::format("\u2026 and 4009 more {} findings in CPL "
                                           "8f1b6c59-4c1e-4b3b-9d5f-0c7c1a3b2a10",
                                           unexpected));

    // Moving the findings into a report keeps their count, so the summary is neither dropped nor
    // doubled. Its subject becomes the file name passed to add.
    auto report = diagnostics::ValidationReport::make();
    for (ValidationIssue& issue : out) report.add(std::move(issue), "CPL_x.xml");
    ASSERT_EQ(report.errors.size(), 2 + diagnostics::kMaxFindingsPerCode + 1);
    EXPECT_EQ(report.errors.back().message,
              fmt::format("\u2026 and 4009 more {} findings in CPL_x.xml", unexpected));
}

// The broken text lacks ContentTitle and would fail the schema in either edition. Empty output
// therefore proves the check was skipped, not passed, for both the foreign namespaces and the CPL
// without text.
TEST(CplSchemaCheck, SkippedWithoutTextOrForOtherNamespaces) {
    std::string broken = cpl_text(kNs2016, "<ContentTitle>Title</ContentTitle>", "");
    for (std::string_view ns : {std::string_view("http://www.smpte-ra.org/schemas/429-7/2006/CPL"),
                                std::string_view("urn:example:unknown")}) {
        EXPECT_TRUE(schema_findings(broken, ns).empty()) << ns;
    }
    cpl::CompositionPlaylist cpl = make_cpl(broken, kNs2016);
    // Same 2016 namespace as above but with no text, so absence of text alone must suppress the
    // check.
    cpl.source_xml.reset();
    std::vector<ValidationIssue> out;
    validate_cpl_schema(cpl, out);
    EXPECT_TRUE(out.empty());
}

// Text that is not well-formed aborts the check with exactly one Critical finding. Its message is
// a fixed prefix, the target name, and the parser error's debug form. Its location still carries
// the CPL id.
TEST(CplSchemaCheck, AbortingFailures) {
    std::vector<ValidationIssue> out =
        schema_findings("<CompositionPlaylist><Id></CompositionPlaylist>", kNs2016);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].severity, IssueSeverity::Critical);
    EXPECT_EQ(out[0].code, "XSD/SchemaConstraintFailed");
    EXPECT_THAT(out[0].message,
                ::testing::StartsWith("XSD validation aborted: failed to parse xml-instance: "
                                      "WellFormedness(WellFormednessError { message: "));
    EXPECT_EQ(out[0].location.cpl_id, make_cpl("", kNs2016).id);

    // Called directly with the "xsd-schema" target and no CPL id, the location stays
    // default-constructed.
    ValidationIssue issue = parse_failure_issue(
        "xsd-schema", xml::XmlError::well_formedness("Bad", 3, 4), std::nullopt);
    EXPECT_EQ(issue.message, "XSD validation aborted: failed to parse xsd-schema: " +
                                 xml::XmlError::well_formedness("Bad", 3, 4).debug_string());
    EXPECT_EQ(issue.severity, IssueSeverity::Critical);
    EXPECT_EQ(issue.location, diagnostics::Location{});
}

// The reader reads nothing after the root element, so such a CPL loads; the schema check keeps
// the whole text and reports what follows the root.
TEST(CplSchemaCheck, TextAfterTheRootIsReportedHere) {
    // The example CPL is read from the directory given by PELVANE_SOURCE_DIR. A comment and a
    // second top-level element are appended to it.
    std::ifstream file(std::string(PELVANE_SOURCE_DIR) +
                           "/examples/ht-imp/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml",
                       std::ios::binary);
    const std::string text = std::string(std::istreambuf_iterator<char>(file), {}) +
                             "\n<!-- after -->\n<Stray>x</Stray>\n";
    // The reader accepts the text, so a CPL like this reaches the schema check.
    auto cpl = cpl::parse_cpl(text);
    ASSERT_TRUE(cpl) << cpl.error().message();
    std::vector<ValidationIssue> out;
    validate_cpl_schema(*cpl, out);
    // The check parses the whole text itself, so the trailing element becomes a parse abort rather
    // than a schema finding.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].severity, IssueSeverity::Critical);
    EXPECT_THAT(out[0].message,
                ::testing::AllOf(::testing::StartsWith("XSD validation aborted: failed to parse "
                                                       "xml-instance: "),
                                 ::testing::HasSubstr("Only one root element is allowed")));
}

TEST(CplSchemaCheck, RootWithoutDeclaration) {
    std::string text = "<?xml version=\"1.0\"?>\n  <Composition xmlns=\"" + std::string(kNs2016) +
                       "\"><Id>x</Id></Composition>";
    std::vector<ValidationIssue> out = schema_findings(text, kNs2016);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].severity, IssueSeverity::Error);
    EXPECT_EQ(out[0].code, "XSD/SchemaConstraintFailed");
    EXPECT_EQ(out[0].message,
              "No element declaration found for 'Composition' (at line 2, column 3)");
}

// The compiled schemas are shared: checks on several threads at once give the sequential results.
TEST(CplSchemaCheck, ConcurrentChecksAgree) {
    // Every violation case in both editions, in the same order for each thread and for the
    // sequential run.
    std::vector<std::pair<std::string, std::string_view>> inputs;
    for (std::string_view ns : {kNs2013, kNs2016})
        for (const ViolationCase& c : violation_cases())
            inputs.emplace_back(cpl_text(ns, c.from, c.to), ns);
    // One result list per thread. Each thread writes only its own list, and `inputs` is only read.
    std::vector<std::vector<std::vector<ValidationIssue>>> results(4);
    {
        // The jthreads join when this block closes, so every thread has finished before the
        // sequential run starts and before its results are compared.
        std::vector<std::jthread> threads;
        for (auto& result : results)
            threads.emplace_back([&inputs, &result] {
                for (const auto& [text, ns] : inputs) result.push_back(schema_findings(text, ns));
            });
    }
    // Sequential last, so that the threads are the first users of the schemas in this process.
    std::vector<std::vector<ValidationIssue>> sequential;
    for (const auto& [text, ns] : inputs) sequential.push_back(schema_findings(text, ns));
    // Each thread's findings must equal the sequential ones finding for finding, in order.
    for (const auto& result : results) EXPECT_EQ(result, sequential);
}

// The cases show the first matching rule wins. A message holding both "Unexpected element" and "is
// not a valid" maps to UnexpectedElement. Near misses ("element(s) matching wildcard", "is not
// valid hexBinary") and the empty message fall through to SchemaConstraintFailed.
TEST(CplSchemaCheck, CodeMappingInTableOrder) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Expected at least 1 occurrence(s) of element 'A', found 0", "XSD/ElementMissing"},
        {"Expected at least 1 element(s) matching wildcard, found 0", "XSD/SchemaConstraintFailed"},
        {"Unexpected element 'A' in sequence", "XSD/UnexpectedElement"},
        {"Value 'a' does not match pattern 'b'", "XSD/PatternInvalid"},
        {"Element 'A' does not match any choice alternative", "XSD/PatternInvalid"},
        {"'x' is not a valid boolean", "XSD/TypeInvalid"},
        {"'x' is not valid hexBinary", "XSD/SchemaConstraintFailed"},
        {"Unexpected element after 'x' is not a valid boolean", "XSD/UnexpectedElement"},
        {"", "XSD/SchemaConstraintFailed"},
    };
    for (const auto& [message, code] : cases)
        EXPECT_EQ(schema_error_code(message), code) << message;
}

// The suffix needs a line. The column is added only after a line, and a column alone adds nothing.
// In these cases the fourth field never appears in the text.
TEST(CplSchemaCheck, MessageSuffixes) {
    EXPECT_EQ(schema_error_message({"m", 3, 7, "A"}), "m (at line 3, column 7)");
    EXPECT_EQ(schema_error_message({"m", 3, std::nullopt, std::nullopt}), "m (at line 3)");
    EXPECT_EQ(schema_error_message({"m", std::nullopt, 7, std::nullopt}), "m");
}

}  // namespace
}  // namespace pelvane::constraints
