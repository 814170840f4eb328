// Report filing and flags, duplicate merging, the creation timestamp and the JSON form.
#include "core/diagnostics/report.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/diagnostics/json.hpp"
#include "core/diagnostics/python_json_for_test.hpp"
#include "core/diagnostics/timestamp.hpp"

namespace pelvane::diagnostics {
namespace {

using std::chrono::system_clock;

// Builds a clock time from whole seconds and extra nanoseconds since the epoch, so each test can
// pin the report's timestamp exactly; duration_cast truncates if the clock's tick is coarser than
// a nanosecond.
system_clock::time_point at(std::int64_t seconds, std::int64_t nanos) {
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
}

// Every helper finding is of category Structure with message "m" unless one is given; the cap
// tests rely on "m" to tell a kept original from a summary, whose message carries a count.
ValidationIssue finding(IssueSeverity severity, std::string_view code, std::string message = "m") {
    return ValidationIssue::make(severity, Category::Structure, code, std::move(message));
}

// A Location that differs from the default only in its line, so collapse results can be checked by
// line number alone.
Location at_line(std::uint64_t line) {
    Location location;
    location.line = line;
    return location;
}

TEST(ValidationReportTest, NewReportIsEmptyPlayableAndCompliant) {
    // The epoch stamp shows the zero time is written with a "+00:00" offset and no fractional
    // part.
    const auto report = ValidationReport::make(at(0, 0));
    EXPECT_TRUE(report.is_playable);
    EXPECT_TRUE(report.is_compliant);
    EXPECT_EQ(report.profile, ValidationProfile::SMPTE);
    EXPECT_EQ(report.timestamp, "1970-01-01T00:00:00+00:00");
    // The expected text has no "suppressed" key, because that list is empty.
    EXPECT_EQ(to_pretty_json(report),
              "{\n"
              "  \"critical\": [],\n"
              "  \"errors\": [],\n"
              "  \"warnings\": [],\n"
              "  \"info\": [],\n"
              "  \"is_playable\": true,\n"
              "  \"is_compliant\": true,\n"
              "  \"profile\": \"SMPTE\",\n"
              "  \"timestamp\": \"1970-01-01T00:00:00+00:00\"\n"
              "}");
}

TEST(ValidationReportTest, AddFilesBySeverityAndOnlyClearsFlags) {
    struct Case {
        IssueSeverity severity;
        bool playable;
        bool compliant;
    };
    // Cases are listed in severity order; the index check below relies on Info, Warning, Error and
    // Critical casting to 0 through 3.
    const Case cases[] = {
        {IssueSeverity::Info, true, true},
        {IssueSeverity::Warning, true, true},
        {IssueSeverity::Error, true, false},
        {IssueSeverity::Critical, false, false},
    };
    for (const auto& c : cases) {
        auto report = ValidationReport::make(at(0, 0));
        report.add(finding(c.severity, "X"));
        EXPECT_EQ(report.is_playable, c.playable);
        EXPECT_EQ(report.is_compliant, c.compliant);
        // Lists are in the same order as the severities, so list i must hold the finding exactly
        // when i equals the finding's severity cast to an index.
        const std::vector<ValidationIssue>* lists[] = {&report.info, &report.warnings,
                                                       &report.errors, &report.critical};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(lists[i]->size(), i == static_cast<std::size_t>(c.severity) ? 1u : 0u);
        }
        // Later, milder findings never restore a flag.
        report.add(finding(IssueSeverity::Info, "Y"));
        EXPECT_EQ(report.is_playable, c.playable);
        EXPECT_EQ(report.is_compliant, c.compliant);
        // add never puts anything into suppressed; only apply_rules does.
        EXPECT_TRUE(report.suppressed.empty());
    }
}

// Findings of one code for one document past the bound: one more finding of the code and the
// severity of the first left out counts them; other codes and documents are counted apart.
TEST(ValidationReportTest, FindingsOfOneCodeAreBoundedPerDocument) {
    struct Case {
        std::size_t filed;
        std::size_t kept;
        std::string last_message;
    };
    // Trace with the cap of 1000: 1000 findings are all kept as themselves; 1001 keep 1000 plus
    // one summary for 1; 1005 still keep 1001 entries, because later overflow only raises the
    // count in the same summary.
    const Case cases[] = {
        {kMaxFindingsPerCode, kMaxFindingsPerCode, "m"},
        {kMaxFindingsPerCode + 1, kMaxFindingsPerCode + 1,
         "\u2026 and 1 more C findings in CPL_a.xml"},
        {kMaxFindingsPerCode + 5, kMaxFindingsPerCode + 1,
         "\u2026 and 5 more C findings in CPL_a.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filed);
        auto report = ValidationReport::make(at(0, 0));
        for (std::size_t i = 0; i < c.filed; ++i) {
            // The context marks each original, so an empty context at the summary's position shows
            // that it is a summary and not a kept finding.
            report.add(finding(IssueSeverity::Error, "C").with_context("k", "v"), "CPL_a.xml");
        }
        // Same code under another document has its own count, so this finding is kept whole right
        // after the summary.
        report.add(finding(IssueSeverity::Error, "C"), "CPL_b.xml");
        report.add(finding(IssueSeverity::Error, "D"), "CPL_a.xml");
        ASSERT_EQ(report.errors.size(), c.kept + 2);
        const auto& last = report.errors[c.kept - 1];
        EXPECT_EQ(last.code, "C");
        EXPECT_EQ(last.message, c.last_message);
        // The entry at kept-1 is an original when nothing overflowed and a summary otherwise.
        EXPECT_EQ(last.context.empty(), c.filed > kMaxFindingsPerCode);
        EXPECT_EQ(report.errors[c.kept].message, "m");  // another document
        EXPECT_EQ(report.errors[c.kept + 1].code, "D");
    }
}

// A producer that bounds its own findings hands on one summary; the report counts it for all it
// stands for and names its own document, as if every finding had been filed.
TEST(ValidationReportTest, AFiledSummaryCountsForTheFindingsItStandsFor) {
    struct Case {
        std::size_t before;  // findings of the code filed ahead of the summary
        std::size_t kept;
        std::string summary_message;  // once one more finding has followed the summary
    };
    // Omitted counts add up across sources: with 2 before, 2 originals are kept, the summary
    // counts for 4000 and one more follows, giving 4001; with 1003 before, 3 already overflowed,
    // so 3 + 4000 + 1 = 4004.
    const Case cases[] = {
        {kMaxFindingsPerCode, kMaxFindingsPerCode + 1,
         "\u2026 and 4001 more C findings in CPL_a.xml"},
        {kMaxFindingsPerCode + 3, kMaxFindingsPerCode + 1,
         "\u2026 and 4004 more C findings in CPL_a.xml"},
        {2, 3, "\u2026 and 4001 more C findings in CPL_a.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        auto report = ValidationReport::make(at(0, 0));
        for (std::size_t i = 0; i < c.before; ++i) {
            report.add(finding(IssueSeverity::Error, "C"), "CPL_a.xml");
        }
        // The summary is built naming "CPL elsewhere", but once filed its message names the
        // report's own document.
        report.add(
            omitted_findings_summary(finding(IssueSeverity::Error, "C"), 4000, "CPL elsewhere"),
            "CPL_a.xml");
        report.add(finding(IssueSeverity::Error, "C"), "CPL_a.xml");
        // When the cap has already overflowed, the filed summary is folded into the existing one
        // rather than kept, so the entry count stays at cap plus one.
        ASSERT_EQ(report.errors.size(), c.kept);
        EXPECT_EQ(report.errors.back().message, c.summary_message);
    }
}

TEST(ValidationReportTest, OnlyASummaryOfItsOwnCodeIsCountedAsOne) {
    const ValidationIssue summary =
        omitted_findings_summary(finding(IssueSeverity::Error, "C"), 12, "CPL_a.xml");
    EXPECT_EQ(summary.message, "\u2026 and 12 more C findings in CPL_a.xml");
    EXPECT_EQ(omitted_count(summary), 12u);
    // Each of these differs from a real summary in one way: another code, a count that is not a
    // number, no leading character, or no summary form at all; none may be read as a count.
    const std::string_view others[] = {"\u2026 and 12 more D findings in CPL_a.xml",
                                       "\u2026 and many more C findings in CPL_a.xml",
                                       "and 12 more C findings in CPL_a.xml", "m"};
    for (std::string_view message : others) {
        ValidationIssue issue = summary;
        issue.message = std::string(message);
        EXPECT_EQ(omitted_count(issue), std::nullopt) << message;
    }
}

// With no document argument, document_of uses the location's file, and the summary names only its
// final file name, not the directory.
TEST(ValidationReportTest, BoundedFindingsAreCountedByTheirFileWithoutANamedDocument) {
    auto report = ValidationReport::make(at(0, 0));
    Location in_pkl;
    in_pkl.file = "/pkg/PKL_a.xml";
    for (std::size_t i = 0; i < kMaxFindingsPerCode + 2; ++i) {
        // 1002 findings in one file: 1000 kept plus one summary for 2.
        report.add(finding(IssueSeverity::Warning, "W").with_location(in_pkl));
    }
    // A finding with no location belongs to the package as a whole, a different document, so it is
    // kept whole as the last entry.
    report.add(finding(IssueSeverity::Warning, "W"));
    ASSERT_EQ(report.warnings.size(), kMaxFindingsPerCode + 2);
    EXPECT_EQ(report.warnings[kMaxFindingsPerCode].message,
              "\u2026 and 2 more W findings in PKL_a.xml");
    // The summary takes the location of the first finding it left out.
    EXPECT_EQ(report.warnings[kMaxFindingsPerCode].location, in_pkl);
    EXPECT_EQ(report.warnings.back().message, "m");
    // Warnings never clear is_compliant, however many are filed.
    EXPECT_TRUE(report.is_compliant);
}

TEST(CollapseTest, MergesLaterDuplicatesIntoTheFirst) {
    auto second_a = finding(IssueSeverity::Error, "A", "second A").with_location(at_line(2));
    second_a.additional_instances = {at_line(3), at_line(4)};
    // The second A carries instances that are already merged; collapse must keep them in order
    // after that finding's own location.
    std::vector<ValidationIssue> issues = {
        finding(IssueSeverity::Error, "A", "first A").with_location(at_line(1)),
        finding(IssueSeverity::Error, "B", "B").with_location(at_line(10)),
        std::move(second_a),
        finding(IssueSeverity::Error, "A", "third A").with_location(at_line(5)),
    };
    collapse(issues);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].message, "first A");
    EXPECT_EQ(issues[0].location, at_line(1));
    EXPECT_EQ(issues[0].additional_instances,
              (std::vector<Location>{at_line(2), at_line(3), at_line(4), at_line(5)}));
    EXPECT_EQ(issues[1].message, "B");
    EXPECT_TRUE(issues[1].additional_instances.empty());
}

TEST(CollapseTest, LeavesSingleFindingsAndCaseVariantsAlone) {
    // A lone finding, context included, must come back equal in every field.
    std::vector<ValidationIssue> one = {finding(IssueSeverity::Info, "A").with_context("k", "v")};
    const auto one_before = one;
    collapse(one);
    EXPECT_EQ(one, one_before);
    // Codes are compared exactly, so these three case variants stay separate findings.
    std::vector<ValidationIssue> cases = {finding(IssueSeverity::Info, "Code"),
                                          finding(IssueSeverity::Info, "code"),
                                          finding(IssueSeverity::Info, "CODE")};
    const auto cases_before = cases;
    collapse(cases);
    EXPECT_EQ(cases, cases_before);
}

TEST(ValidationReportTest, AggregateCollapsesEachListButNotSuppressed) {
    auto report = ValidationReport::make(at(0, 0));
    // Two of each code go into each list, so each list has a duplicate to merge.
    for (int i = 0; i < 2; ++i) {
        report.add(finding(IssueSeverity::Critical, "C"));
        report.add(finding(IssueSeverity::Error, "E"));
        report.add(finding(IssueSeverity::Warning, "W"));
        report.add(finding(IssueSeverity::Info, "I"));
        report.suppressed.push_back(finding(IssueSeverity::Info, "S"));
    }
    // The same code in two lists stays in both.
    report.add(finding(IssueSeverity::Info, "C"));
    report.aggregate();
    EXPECT_EQ(report.critical.size(), 1u);
    EXPECT_EQ(report.errors.size(), 1u);
    EXPECT_EQ(report.warnings.size(), 1u);
    // Info keeps both "I" (merged to one) and "C", because merging happens within each list and
    // never across lists.
    EXPECT_EQ(report.info.size(), 2u);
    // suppressed is not collapsed, so both "S" entries stay.
    EXPECT_EQ(report.suppressed.size(), 2u);
    // The merged Critical holds the second finding's location as its one extra instance.
    EXPECT_EQ(report.critical[0].additional_instances.size(), 1u);
    // aggregate leaves the flags as add set them.
    EXPECT_FALSE(report.is_playable);
}

TEST(TimestampTest, Rfc3339Forms) {
    struct Case {
        std::int64_t seconds;
        std::int64_t nanos;
        std::string_view text;
    };
    // The fraction is left out when zero and otherwise written in groups of three digits: 120 ms
    // gives ".120", 123 µs gives ".000123", and any nonzero nanosecond part gives nine digits.
    const Case cases[] = {
        {1741064767, 0, "2025-03-04T05:06:07+00:00"},
        {1741064767, 120'000'000, "2025-03-04T05:06:07.120+00:00"},
        {1741064767, 123'000, "2025-03-04T05:06:07.000123+00:00"},
        {1741064767, 123'456'789, "2025-03-04T05:06:07.123456789+00:00"},
        {1741064767, 5, "2025-03-04T05:06:07.000000005+00:00"},
        {951782400, 0, "2000-02-29T00:00:00+00:00"},
        {4107542399, 999'000'000, "2100-02-28T23:59:59.999+00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_rfc3339_utc(at(c.seconds, c.nanos)), c.text);
        EXPECT_EQ(ValidationReport::make(at(c.seconds, c.nanos)).timestamp, c.text);
    }
}

TEST(TimestampDeathTest, ClockBeforeEpochAborts) {
    // A time before the epoch makes make abort with this message instead of producing a timestamp.
    EXPECT_DEATH(ValidationReport::make(at(-1, 0)), "system time before Unix epoch");
}

// A report touching every part of the JSON form: all location fields, absent CPL name and
// title, studio category, suggestion, sorted context, merged instances, suppressed findings,
// non-ASCII text and a file name that is not valid UTF-8.
ValidationReport sample_report() {
    auto report = ValidationReport::make(at(1741064767, 120'000'000));
    Location full;
    full.file = std::filesystem::path("pkg/CPL_\xFF.xml");
    full.cpl_id = *types::ImfUuid::parse("urn:uuid:0F3C4A52-7E4B-4A8E-9D2B-3C1A5E6F7A8B");
    full.cpl_filename = "CPL_0f3c.xml";
    full.cpl_title = "Titre \xC3\xA9t\xC3\xA9";
    full.segment = 2;
    full.sequence_id = "urn:uuid:seq";
    full.resource_id = "3";
    full.timecode = "01:00:00:00";
    full.line = 42;
    full.path = "/CompositionPlaylist/SegmentList";
    report.add(ValidationIssue::make(IssueSeverity::Critical, Category::Structure,
                                     PelvaneCode::ParseError, "cannot \"parse\"\tASSETMAP")
                   .with_location(full)
                   .with_suggestion("check the file"));
    auto duplicate = ValidationIssue::make(IssueSeverity::Error, Category::Asset,
                                           St2067_2_2020::SizeMismatch, "size differs")
                         .with_context("zeta", "1")
                         .with_context("alpha", "2");
    // The duplicate arrives with instances already merged, so the JSON form of
    // additional_instances is exercised without calling aggregate.
    duplicate.additional_instances = {Location{}.with_resource(7), at_line(9)};
    report.add(std::move(duplicate));
    report.add(ValidationIssue::make(IssueSeverity::Warning,
                                     Category::studio_specific("Studio \xE2\x9C\x93"),
                                     "XSD/TypeInvalid", "type"));
    report.add(ValidationIssue::from_code(PelvaneMxfCode::EssenceContainersDetected, "found"));
    // The Off rule moves that finding into suppressed, so the fixture includes the "suppressed"
    // key and the suppressed_by context entry.
    return std::move(report).apply_rules({{"EssenceContainersDetected", RuleSeverity::Off}});
}

std::string read_fixture(const char* name) {
    // Binary mode keeps line endings byte for byte; if the file cannot be opened, the text comes
    // back empty and the comparison fails.
    std::ifstream in(std::string(PELVANE_SOURCE_DIR) + "/core/diagnostics/testdata/" + name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReportJsonTest, MatchesFixtureByteForByte) {
    const std::string json = to_pretty_json(sample_report());
    EXPECT_EQ(json, read_fixture("report.json"));
    // A second build must give the same bytes, which depends on the fixed time point and on
    // context being written in sorted key order.
    EXPECT_EQ(to_pretty_json(sample_report()), json);
}

TEST(ReportJsonTest, RoundTripsThroughPython) {
    const std::string json = to_pretty_json(sample_report());
    const auto python = testing::python_pretty(json);
    // Without python3 the test is skipped rather than failed, so it holds only where python3 is
    // present.
    if (!python.available) GTEST_SKIP() << "python3 not available";
    ASSERT_EQ(python.exit_status, 0) << "python3 rejected the JSON text";
    // The helper's output must equal the text unchanged, so the pretty printer's layout and
    // escaping have to match Python's exactly.
    EXPECT_EQ(json, python.output);
}

}  // namespace
}  // namespace pelvane::diagnostics
