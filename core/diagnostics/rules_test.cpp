// Severity override rules: value words, key matching and precedence, re-grading of a report.
#include "core/diagnostics/rules.hpp"

#include <gtest/gtest.h>

#include "core/diagnostics/report.hpp"

namespace pelvane::diagnostics {
namespace {

ValidationIssue structure_finding(IssueSeverity severity, std::string_view code,
                                  std::string message = "m") {
    // All findings share one category; only severity, code and message change between cases.
    return ValidationIssue::make(severity, Category::Structure, code, std::move(message));
}

// Collects messages in list order, so a test can check both which findings landed in a list and
// their order.
std::vector<std::string> messages(const std::vector<ValidationIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& issue : issues) out.push_back(issue.message);
    return out;
}

TEST(RuleSeverityTest, ReadsTheFiveLowerCaseWords) {
    EXPECT_EQ(parse_rule_severity("off"), RuleSeverity::Off);
    EXPECT_EQ(parse_rule_severity("info"), RuleSeverity::Info);
    EXPECT_EQ(parse_rule_severity("warn"), RuleSeverity::Warn);
    EXPECT_EQ(parse_rule_severity("error"), RuleSeverity::Error);
    EXPECT_EQ(parse_rule_severity("critical"), RuleSeverity::Critical);
    // Each rejected word, even the empty one, must be echoed back verbatim in the error message.
    for (std::string_view bad : {"Warn", "ERROR", "warning", "", " off"}) {
        auto result = parse_rule_severity(bad);
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error().message(),
                  fmt::format("unknown variant `{}`, expected one of `off`, `info`, `warn`, "
                              "`error`, `critical`",
                              bad));
    }
}

TEST(RuleMatchTest, KindsOfKeys) {
    struct Case {
        std::string_view key;
        std::string_view code;
        std::optional<RuleMatch> match;
    };
    // Key lengths count bytes: the 30-byte exact key gives key_length 30, and "ST2067-2:2020:" is
    // 14 bytes, so its "*" sits at 14.
    const Case cases[] = {
        {"ST2067-2:2020:8.3/SizeMismatch", "ST2067-2:2020:8.3/SizeMismatch", RuleMatch{3, 0, 30}},
        {"SizeMismatch", "ST2067-2:2020:8.3/SizeMismatch", RuleMatch{1, 0, 12}},
        {"ParseError", "PELVANE:Package/ParseError", RuleMatch{1, 0, 10}},
        {"ParseError", "ST377-1:2011:5/ParseError", RuleMatch{1, 0, 10}},
        {"PARSE-PACKAGE-FAILED", "PARSE-PACKAGE-FAILED", RuleMatch{3, 0, 20}},
        {"MCATitle", "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitle", RuleMatch{1, 0, 8}},
        {"SoundfieldGroupMissing", "ST2067-2:2016:5.3.6.5/SoundfieldGroupMissing/MCATitle",
         std::nullopt},
        {"ST2067-2:2020:*/SizeMismatch", "ST2067-2:2020:8.3/SizeMismatch", RuleMatch{2, 14, 28}},
        {"ST2067-2:2020:*", "ST2067-2:2020:8.3/SizeMismatch", std::nullopt},
        {"*/SizeMismatch", "ST2067-2:2020:8.3/SizeMismatch", RuleMatch{2, 0, 14}},
        {"*/*", "ST2067-2:2020:8.3/SizeMismatch", RuleMatch{2, 0, 3}},
        {"*/sizemismatch", "ST2067-2:2020:8.3/SizeMismatch", std::nullopt},
        {"source:xsdlayer", "XSD/ElementMissing", RuleMatch{0, 0, 15}},
        {"source:XSDLAYER", "XSD/ElementMissing", RuleMatch{0, 0, 15}},
        {"source:xsdlayer", "ST2067-2:2020:XSD/CompositionPlaylist/EditRate", std::nullopt},
        {"source:ProseRule", "ST2067-2:2020:XSD/CompositionPlaylist/EditRate", RuleMatch{0, 0, 16}},
        {"source:EngineInternal", "PELVANE:Mxf/OpenFailed", RuleMatch{0, 0, 21}},
        {"Source:XsdLayer", "XSD/ElementMissing", std::nullopt},
        {"source:Schema", "XSD/ElementMissing", std::nullopt},
        {"source:*", "XSD/ElementMissing", std::nullopt},
        {"NoSlash", "NoSlash", RuleMatch{3, 0, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_rule(c.key, c.code), c.match) << c.key << " vs " << c.code;
    }
}

TEST(RuleMatchTest, GlobSegments) {
    struct Case {
        std::string_view pattern;
        std::string_view text;
        bool matches;
    };
    // Cases cover empty middle pieces ("A**C"), prefix and suffix that would overlap ("AB*BC"
    // against "ABC"), and middle pieces that must appear in order ("ACB" fails).
    const Case cases[] = {
        {"A*B*C", "ABC", true},  {"A*B*C", "AxxBxxC", true},
        {"A*B*C", "AC", false},  {"A*B*C", "ACB", false},
        {"*", "", true},         {"*", "anything", true},
        {"A**C", "AC", true},    {"AB*BC", "ABC", false},
        {"AB*BC", "ABBC", true}, {"*B*", "B", true},
        {"*B*", "xyz", false},   {"A*B*B", "AB", false},
        {"A*B*B", "AxBB", true}, {"*x*x*", "axbxc", true},
        {"*x*x*", "axb", false}, {"Size*", "SizeMismatch", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_segment_matches(c.pattern, c.text), c.matches)
            << c.pattern << " vs " << c.text;
    }
}

TEST(ApplyRulesTest, MostSpecificRuleDecides) {
    struct Case {
        RuleMap rules;
        std::string_view code;
        std::optional<IssueSeverity> severity;  // none: suppressed
    };
    const Case cases[] = {
        {{{"ST2067-2:2020:8.3/SizeMismatch", RuleSeverity::Warn},
          {"SizeMismatch", RuleSeverity::Off}},
         "ST2067-2:2020:8.3/SizeMismatch",
         IssueSeverity::Warning},
        {{{"ST2067-2:2020:*/SizeMismatch", RuleSeverity::Info},
          {"SizeMismatch", RuleSeverity::Off}},
         "ST2067-2:2020:8.3/SizeMismatch",
         IssueSeverity::Info},
        {{{"ST2067-2:2020:*", RuleSeverity::Info}, {"*/SizeMismatch", RuleSeverity::Off}},
         "ST2067-2:2020:8.3/SizeMismatch",
         std::nullopt},
        {{{"ST2067-2:*/*", RuleSeverity::Info}, {"ST2067-2:2020:*/*", RuleSeverity::Error}},
         "ST2067-2:2020:7/NoCpls",
         IssueSeverity::Error},
        // Same first "*": the longer key wins.
        {{{"*/NoCpls", RuleSeverity::Info}, {"*/No*", RuleSeverity::Critical}},
         "ST2067-2:2020:7/NoCpls",
         IssueSeverity::Info},
        {{{"SizeMismatch", RuleSeverity::Critical}, {"source:ProseRule", RuleSeverity::Off}},
         "ST2067-2:2020:8.3/SizeMismatch",
         IssueSeverity::Critical},
        // Equally specific: the first key in key order wins.
        {{{"source:proserule", RuleSeverity::Info}, {"source:ProseRule", RuleSeverity::Critical}},
         "ST2067-2:2020:8.3/SizeMismatch",
         IssueSeverity::Critical},
        {{{"source:xsdlayer", RuleSeverity::Error}},
         "ST2067-2:2020:XSD/CompositionPlaylist/EditRate",
         IssueSeverity::Warning},
        {{{"Source:XsdLayer", RuleSeverity::Off}}, "XSD/ElementMissing", IssueSeverity::Warning},
    };
    for (const auto& c : cases) {
        // A default time point is the epoch, so all cases share one timestamp.
        auto report = ValidationReport::make(std::chrono::system_clock::time_point{});
        report.add(structure_finding(IssueSeverity::Warning, c.code));
        report = std::move(report).apply_rules(c.rules);
        const std::size_t filed = report.critical.size() + report.errors.size() +
                                  report.warnings.size() + report.info.size();
        if (!c.severity) {
            ASSERT_EQ(report.suppressed.size(), 1u) << c.code;
            EXPECT_EQ(filed, 0u);
            continue;
        }
        ASSERT_EQ(filed, 1u) << c.code;
        EXPECT_TRUE(report.suppressed.empty());
        // Ordered by severity value so the expected severity can index the right list.
        const auto& lists = {&report.info, &report.warnings, &report.errors, &report.critical};
        const auto* list = *(lists.begin() + static_cast<std::size_t>(*c.severity));
        ASSERT_EQ(list->size(), 1u) << c.code;
        EXPECT_EQ(list->front().severity, *c.severity);
    }
}

TEST(ApplyRulesTest, EmptyRuleMapLeavesReportAsItWas) {
    auto report = ValidationReport::make(std::chrono::system_clock::time_point{});
    report.add(structure_finding(IssueSeverity::Critical, "A"));
    // Flags no longer agree with the lists; an empty map must not recompute them.
    report.critical.clear();
    // The copy includes the stale flags; equality compares every member except the tally, which
    // always compares equal.
    const ValidationReport before = report;
    EXPECT_EQ(std::move(report).apply_rules({}), before);
}

TEST(ApplyRulesTest, SuppressionMarksTheFindingAndRestoresFlags) {
    auto report = ValidationReport::make(std::chrono::system_clock::time_point{});
    // An entry already in suppressed must stay ahead of anything suppressed now.
    report.suppressed.push_back(structure_finding(IssueSeverity::Info, "OLD", "earlier"));
    report.add(structure_finding(IssueSeverity::Critical, "PELVANE:Package/ParseError", "fatal"));
    report.add(structure_finding(IssueSeverity::Warning, "W", "kept"));
    ASSERT_FALSE(report.is_playable);
    report = apply_rules(std::move(report), {{"ParseError", RuleSeverity::Off}});
    EXPECT_TRUE(report.is_playable);
    EXPECT_TRUE(report.is_compliant);
    // "fatal" is appended after "earlier"; re-grading never removes or reorders what was already
    // suppressed.
    ASSERT_EQ(messages(report.suppressed), (std::vector<std::string>{"earlier", "fatal"}));
    const auto& off = report.suppressed[1];
    EXPECT_EQ(off.severity, IssueSeverity::Info);
    EXPECT_EQ(off.context.at(std::string(kSuppressedBy)), "ParseError");
    EXPECT_EQ(off.code, "PELVANE:Package/ParseError");
    // Suppression changes only severity and context; the code and the source derived from it stay.
    EXPECT_EQ(off.source, IssueSource::EngineInternal);
    EXPECT_EQ(messages(report.warnings), (std::vector<std::string>{"kept"}));
}

TEST(ApplyRulesTest, RegradedFindingsLandInProcessingOrder) {
    auto report = ValidationReport::make(std::chrono::system_clock::time_point{});
    report.add(structure_finding(IssueSeverity::Warning, "W1", "w1"));
    report.add(structure_finding(IssueSeverity::Critical, "C1", "c1"));
    report.add(structure_finding(IssueSeverity::Info, "I1", "i1"));
    report.add(structure_finding(IssueSeverity::Warning, "W2", "w2"));
    report.add(structure_finding(IssueSeverity::Error, "E1", "e1"));
    // Trace: pending holds c1 (from critical), then e1, then w1 and w2, then i1; so re-graded c1
    // is pushed into warnings before the unchanged w1 and w2.
    report = std::move(report).apply_rules(
        {{"C1", RuleSeverity::Warn}, {"I1", RuleSeverity::Critical}, {"E1", RuleSeverity::Info}});
    EXPECT_EQ(messages(report.warnings), (std::vector<std::string>{"c1", "w1", "w2"}));
    EXPECT_EQ(messages(report.critical), (std::vector<std::string>{"i1"}));
    EXPECT_EQ(messages(report.info), (std::vector<std::string>{"e1"}));
    EXPECT_TRUE(report.errors.empty());
    EXPECT_FALSE(report.is_playable);
    EXPECT_FALSE(report.is_compliant);
    EXPECT_EQ(report.warnings.front().code, "C1");
    EXPECT_EQ(report.warnings.front().severity, IssueSeverity::Warning);
}

TEST(ApplyRulesTest, WarningRegradedToCriticalClearsBothFlags) {
    auto report = ValidationReport::make(std::chrono::system_clock::time_point{});
    report.add(structure_finding(IssueSeverity::Warning, "ST2067-2:2020:7/NoCpls"));
    // Recomputing the flags can clear them too: the Warning made Critical makes the report neither
    // playable nor compliant.
    report = std::move(report).apply_rules({{"NoCpls", RuleSeverity::Critical}});
    EXPECT_FALSE(report.is_playable);
    EXPECT_FALSE(report.is_compliant);
    EXPECT_EQ(report.critical.size(), 1u);
}

}  // namespace
}  // namespace pelvane::diagnostics
