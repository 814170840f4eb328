// Finding construction and builders, source derivation, and the location builder.
#include "core/diagnostics/issue.hpp"

#include <gtest/gtest.h>

namespace pelvane::diagnostics {
namespace {

// The source comes only from a case-sensitive prefix at the very start of the code: "XSD/" gives
// the XSD layer and "PELVANE:" or "PELVANE/" the engine, even with nothing after the separator,
// while lowercase forms, a prefix found later in the text, a bare "PELVANE" and the empty code all
// fall back to ProseRule.
TEST(IssueSourceTest, DerivedFromCodePrefix) {
    struct Case {
        std::string_view code;
        IssueSource source;
    };
    const Case cases[] = {
        {"XSD/ElementMissing", IssueSource::XsdLayer},
        {"XSD/", IssueSource::XsdLayer},
        {"xsd/ElementMissing", IssueSource::ProseRule},
        {"ST2067-2:2016:XSD/SegmentList", IssueSource::ProseRule},
        {"PELVANE:Package/ParseError", IssueSource::EngineInternal},
        {"PELVANE/Anything", IssueSource::EngineInternal},
        {"pelvane:Package/ParseError", IssueSource::ProseRule},
        {"PELVANE", IssueSource::ProseRule},
        {"PARSE-PACKAGE-FAILED", IssueSource::ProseRule},
        {"", IssueSource::ProseRule},
    };
    for (const auto& c : cases) EXPECT_EQ(issue_source_from_code(c.code), c.source) << c.code;
}

// A text code leaves every optional part empty and derives the source from the text, so
// "XSD/TypeInvalid" lands on the XSD layer without being told.
TEST(ValidationIssueTest, MakeFromTextOrCodeKind) {
    const auto from_text = ValidationIssue::make(IssueSeverity::Warning, Category::Timing,
                                                 std::string("XSD/TypeInvalid"), "bad type");
    EXPECT_EQ(from_text.severity, IssueSeverity::Warning);
    EXPECT_EQ(from_text.category, Category::Timing);
    EXPECT_EQ(from_text.source, IssueSource::XsdLayer);
    EXPECT_EQ(from_text.code, "XSD/TypeInvalid");
    EXPECT_EQ(from_text.message, "bad type");
    EXPECT_EQ(from_text.location, Location{});
    EXPECT_FALSE(from_text.suggestion.has_value());
    EXPECT_TRUE(from_text.context.empty());
    EXPECT_TRUE(from_text.additional_instances.empty());

    // A code value is turned into its text through diagnostics::code before the text overload
    // runs, so the stored code and the derived source match what that same text would give.
    const auto from_kind = ValidationIssue::make(IssueSeverity::Error, Category::Asset,
                                                 St2067_2_2020::SizeMismatch, "size");
    EXPECT_EQ(from_kind.code, "ST2067-2:2020:8.3/SizeMismatch");
    EXPECT_EQ(from_kind.source, IssueSource::ProseRule);

    // A PelvaneCode value yields the engine source through the same derivation, and a code from
    // another enum carries its own standard and section in the text.
    const auto engine = ValidationIssue::make(IssueSeverity::Critical, Category::Structure,
                                              PelvaneCode::PathTraversal, "escape");
    EXPECT_EQ(engine.source, IssueSource::EngineInternal);
    const auto sidecar = ValidationIssue::make(IssueSeverity::Error, Category::Reference,
                                               St2067_9_2018::CplNotFound, "m");
    EXPECT_EQ(sidecar.code, "ST2067-9:2018:7.3.1.1/CplNotFound");

    // A borrowed message is copied: the finding outlives the buffer it was viewed from.
    std::string buffer = "borrowed text";
    const std::string_view view = buffer;
    const auto borrowed_text =
        ValidationIssue::make(IssueSeverity::Info, Category::Data, std::string_view("C"), view);
    const auto borrowed_kind = ValidationIssue::make(IssueSeverity::Info, Category::Data,
                                                     St429_9_2014::VolindexMissing, view);
    // Overwriting the buffer in place at the same size changes the bytes the view points to; had
    // either make kept the view, its message would now read as the overwritten characters.
    buffer.assign(buffer.size(), 'x');
    EXPECT_EQ(borrowed_text.message, "borrowed text");
    EXPECT_EQ(borrowed_kind.message, "borrowed text");
    EXPECT_EQ(borrowed_kind.code, "ST429-9:2014:7/VolindexMissing");
}

// from_code asks the code for its default severity and category, so these expectations pin those
// defaults for codes from several enums.
TEST(ValidationIssueTest, FromCodeUsesDefaults) {
    const auto open = ValidationIssue::from_code(St377_1_2011::HeaderPartitionOpen, "open");
    EXPECT_EQ(open.severity, IssueSeverity::Warning);
    EXPECT_EQ(open.category, Category::Container);
    const auto detected =
        ValidationIssue::from_code(PelvaneMxfCode::EssenceContainersDetected, "found");
    EXPECT_EQ(detected.severity, IssueSeverity::Info);
    EXPECT_EQ(detected.source, IssueSource::EngineInternal);
    const auto mapping =
        ValidationIssue::from_code(St2067_2_2016_Essence::TimedTextMappingKindNot0x13, "m");
    EXPECT_EQ(mapping.category, Category::Container);
    EXPECT_EQ(
        ValidationIssue::from_code(St2067_2_2016_Essence::ChannelAssignmentNotMCA, "m").severity,
        IssueSeverity::Error);
}

TEST(ValidationIssueTest, BuildersReplaceEarlierValues) {
    // Chained on a temporary, the rvalue builders move one finding along: the second suggestion
    // replaces the first, and the second "key" entry overwrites the first instead of adding a
    // duplicate.
    const auto issue = ValidationIssue::make(IssueSeverity::Info, Category::Data, "C", "m")
                           .with_suggestion("first")
                           .with_suggestion("second")
                           .with_context("key", "old")
                           .with_context("key", "new")
                           .with_context("other", "x");
    EXPECT_EQ(issue.suggestion, "second");
    EXPECT_EQ(issue.context, (std::map<std::string, std::string>{{"key", "new"}, {"other", "x"}}));
    // On a named finding the builders work on a copy and leave the original alone.
    const auto copy = issue.with_suggestion("third").with_context("key", "newer");
    EXPECT_EQ(issue.suggestion, "second");
    EXPECT_EQ(issue.context.at("key"), "new");
    EXPECT_EQ(copy.suggestion, "third");
    EXPECT_EQ(copy.context.at("key"), "newer");
}

// Position zero is written as "0"; the const overload works on a copy, so the named location keeps
// its old identifier while its other fields, such as line, carry over.
TEST(LocationTest, WithResourceWritesDecimalPosition) {
    EXPECT_EQ(Location{}.with_resource(0).resource_id, "0");
    Location location;
    location.resource_id = "urn:uuid:x";
    location.line = 4;
    const Location updated = location.with_resource(12);
    EXPECT_EQ(updated.resource_id, "12");
    EXPECT_EQ(updated.line, 4u);
    EXPECT_EQ(location.resource_id, "urn:uuid:x");
    // The largest 64-bit value comes out with all twenty digits, so the decimal text is never
    // truncated or wrapped.
    EXPECT_EQ(Location{}.with_resource(18446744073709551615ull).resource_id,
              "18446744073709551615");
}

}  // namespace
}  // namespace pelvane::diagnostics
