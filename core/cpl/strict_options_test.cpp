// The reader's optional strict scan and strict structure checks, and the signature modes seen
// through the whole pipeline.
#include <gtest/gtest.h>
#include "core/cpl/value_types.hpp"

#include "core/cpl/reader.hpp"
#include "core/cpl/test_support.hpp"

namespace pelvane::cpl {
namespace {

using testing::make_cpl;
using testing::segment;
using testing::sequence;

// Reduces a parse to "(read)" or its error message, so each case compares a single string.
std::string outcome(std::string_view text, const CplParseOptions& options) {
    const auto result = parse_cpl_with_options(text, options);
    return result ? std::string("(read)") : result.error().message();
}

// Turns on only the unknown-token scan.
CplParseOptions scan() {
    CplParseOptions options;
    options.strict_unknown_xml = true;
    return options;
}

// Turns on only the strict structure check.
CplParseOptions strict_schema() {
    CplParseOptions options;
    options.strict_schema = true;
    return options;
}

TEST(StrictUnknownXml, FindingsAreSortedByText) {
    // The attribute finding sorts before the element finding.
    const std::string text = make_cpl({
        .root_attributes = " xmlns=\"http://www.smpte-ra.org/schemas/2067-3/2016\" "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
        .after_title = "<Foo/>",
        .segments = segment(sequence("MainImageSequence",
                                     "<Resource xsi:type=\"TrackFileResourceType\">"
                                     "<Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>"
                                     "<IntrinsicDuration>24</IntrinsicDuration></Resource>")),
    });
    EXPECT_EQ(outcome(text, scan()),
              "strict unknown XML token(s): attribute:xsi:type@Resource, element:Foo");
    // The same text reads with default options, so both findings come from the scan alone.
    EXPECT_EQ(outcome(text, CplParseOptions{}), "(read)");
}

// Prefixes made only of word characters, including the non-ASCII ones here, are dropped from
// reported names. A prefix containing '-' or a middle dot stays part of the name.
TEST(StrictUnknownXml, NamesAreReportedWithoutWordCharacterPrefixes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<ext:Foo xmlns:ext=\"urn:x\"/>", "strict unknown XML token(s): element:Foo"},
        {"<my-ext:Foo/>", "strict unknown XML token(s): element:my-ext:Foo"},
        {"<\u00e9:Bar/>", "strict unknown XML token(s): element:Bar"},
        {"<\u3007\u2168:Bar/>", "strict unknown XML token(s): element:Bar"},
        {"<a\u00b7b:Bar/>", "strict unknown XML token(s): element:a\u00b7b:Bar"},
        // Known names under a prefix are known; each finding appears once.
        {"<ext:Id>x</ext:Id><Foo a=\"1\"/><Foo a=\"2\"/>",
         "strict unknown XML token(s): attribute:a@Foo, element:Foo"},
        {"<Locale foo:scope=\"x\"/>", "strict unknown XML token(s): attribute:foo:scope@Locale"},
        {"<Locale scope=\"x\" language=\"en\" xmlns:p=\"urn:p\" xmlns=\"urn:q\"/>", "(read)"},
    };
    for (const auto& [extra, expected] : cases) {
        // Each fragment goes after SegmentList through the trailer slot of an otherwise valid
        // skeleton.
        EXPECT_EQ(outcome(make_cpl({.trailer = extra}), scan()), expected) << extra;
    }
}

TEST(StrictUnknownXml, ReaderFailuresAreScanFailures) {
    // "<a></b>" makes the document malformed.
    const std::string text = make_cpl({.trailer = "<a></b>"});
    const std::string got = outcome(text, scan());
    // The scan's own XML failure is reported under the strict prefix, while the plain reader
    // reports the same mismatch as an XML parse error.
    EXPECT_TRUE(
        got.starts_with("strict unknown XML token(s): unknown token scan failed: "
                        "Mismatched end tag: expected </a>, found </b>"))
        << got;
    EXPECT_TRUE(
        outcome(text, CplParseOptions{}).starts_with("XML parse error: Mismatched end tag"));
}

TEST(StrictSchema, RequiresSegmentsWithSequences) {
    const std::string empty_segment = segment("");
    const std::string marker_only = segment(sequence("MarkerSequence"));
    // In marker_only + empty_segment, the marker-only first segment passes and Segment[1] fails.
    // With two empty segments only Segment[0] is reported, because checking stops at the first
    // violation.
    const std::pair<std::string, std::string_view> cases[] = {
        {make_cpl({.segments = ""}),
         "strict schema violation: SegmentList must contain at least one Segment"},
        {make_cpl({.segments = marker_only + empty_segment}),
         "strict schema violation: Segment[1] must contain at least one sequence"},
        {make_cpl({.segments = empty_segment + empty_segment}),
         "strict schema violation: Segment[0] must contain at least one sequence"},
        {make_cpl({.segments = marker_only}), "(read)"},
        {make_cpl({.segments = segment(sequence("ISXDSequence"))}), "(read)"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(outcome(text, strict_schema()), expected);
        // Every case reads when strict_schema is off.
        EXPECT_EQ(outcome(text, CplParseOptions{}), "(read)");
    }
}

TEST(StrictSchema, ReadErrorsComeFirst) {
    // Both an invalid edit rate and an empty SegmentList are present; the expected message shows
    // that read errors are reported before the structure check.
    const std::string text = make_cpl({.after_title = "<EditRate>x</EditRate>", .segments = ""});
    EXPECT_EQ(outcome(text, strict_schema()),
              "XML parse error: Invalid edit rate 'x': expected 'numerator denominator'");
}

// Accepts everything and keeps the last text it received.
class RecordingVerifier : public XmlDsigVerifier {
  public:
    std::optional<std::string> verify(std::string_view text) const override {
        seen = std::string(text);
        return std::nullopt;
    }
    mutable std::optional<std::string> seen;
};

TEST(SignatureModes, VerifierSeesTheInputTextAndFailuresComeBeforeReading) {
    // "<ds:Signature" has no "<Signature" substring, so this exercises the weak-marker path under
    // RequireVerified.
    const std::string signed_cpl =
        make_cpl({.trailer = "<Signer/><ds:Signature xmlns:ds=\"urn:ds\"/>"});
    RecordingVerifier verifier;
    CplParseOptions options;
    options.signature_mode = SignatureMode::RequireVerified;
    options.verifier = &verifier;
    const auto cpl = parse_cpl_with_options(signed_cpl, options);
    ASSERT_TRUE(cpl) << cpl.error().message();
    // The verifier got the entire input text, not a parsed or trimmed part of it.
    EXPECT_EQ(verifier.seen, signed_cpl);
    EXPECT_TRUE(cpl->has_signer);
    EXPECT_TRUE(cpl->has_signature);

    // A signature failure wins over a document that would not read.
    options.verifier = nullptr;
    // "<a><Signature></a>" would not parse, yet the verifier error is returned, so the signature
    // check runs before reading.
    EXPECT_EQ(outcome("<a><Signature></a>", options),
              "XMLDSIG verifier is required for selected signature mode");
    const auto error = parse_cpl_with_options("<a><Signature></a>", options);
    EXPECT_EQ(error.error().debug_string(), "SignatureVerifierRequired");
    // This failure carries no source error.
    EXPECT_EQ(error.error().source(), nullptr);
}

}  // namespace
}  // namespace pelvane::cpl
