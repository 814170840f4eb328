// Rule matching and the re-grading of a finished report.
#include "core/diagnostics/rules.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "core/diagnostics/report.hpp"

namespace pelvane::diagnostics {
namespace {

// The index of each word equals the value of the RuleSeverity it names, Off at 0 up to Critical at
// 4; parse_rule_severity and to_string both rely on this order.
constexpr std::array<std::string_view, 5> kRuleWords = {"off", "info", "warn", "error", "critical"};
// Keys with this prefix are always treated as source names, never as globs, so "source:*" matches
// nothing.
constexpr std::string_view kSourcePrefix = "source:";

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Folds only ASCII A to Z; every other byte, including UTF-8 continuation bytes, must match
// exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Source names match case-insensitively against each source's to_string; an unknown name such as
// "Schema" yields no source, so the key matches no code.
std::optional<IssueSource> source_named(std::string_view name) {
    for (auto source :
         {IssueSource::XsdLayer, IssueSource::ProseRule, IssueSource::EngineInternal}) {
        if (equals_ignoring_ascii_case(name, to_string(source))) return source;
    }
    return std::nullopt;
}

// Segment counts must agree, which keeps "*" from spanning "/": "ST2067-2:2020:*" has one segment
// and a two-segment code never matches it.
bool glob_matches(std::string_view key, std::string_view code) {
    const auto key_segments = split(key, '/');
    const auto code_segments = split(code, '/');
    if (key_segments.size() != code_segments.size()) return false;
    for (std::size_t i = 0; i < key_segments.size(); ++i) {
        const std::string_view pattern = key_segments[i];
        if (pattern.find('*') == std::string_view::npos) {
            // Segments without "*" are compared exactly and case-sensitively.
            if (pattern != code_segments[i]) return false;
        } else if (!glob_segment_matches(pattern, code_segments[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string RuleSeverityError::message() const {
    return fmt::format(
        "unknown variant `{}`, expected one of `off`, `info`, `warn`, `error`, `critical`", text);
}

// Exact, case-sensitive comparison with no trimming, so "Warn" and " off" are rejected.
std::expected<RuleSeverity, RuleSeverityError> parse_rule_severity(std::string_view text) {
    for (std::size_t i = 0; i < kRuleWords.size(); ++i) {
        if (text == kRuleWords[i]) return static_cast<RuleSeverity>(i);
    }
    return std::unexpected(RuleSeverityError{std::string(text)});
}

std::string_view to_string(RuleSeverity severity) {
    // Indexes the word table directly, so only the five enumerators are valid input.
    return kRuleWords[static_cast<std::size_t>(severity)];
}

IssueSeverity to_issue_severity(RuleSeverity severity) {
    switch (severity) {
        // Off gives Info, the same severity apply_rules gives suppressed findings.
        case RuleSeverity::Off:
        case RuleSeverity::Info:
            return IssueSeverity::Info;
        case RuleSeverity::Warn:
            return IssueSeverity::Warning;
        case RuleSeverity::Error:
            return IssueSeverity::Error;
        case RuleSeverity::Critical:
            return IssueSeverity::Critical;
    }
    // Reached only for a value outside the five enumerators.
    return IssueSeverity::Info;
}

bool glob_segment_matches(std::string_view pattern, std::string_view text) {
    // For a pattern with at least one "*", the first piece must be a prefix of the text and the
    // last a suffix; the pieces between must appear in order.
    const auto pieces = split(pattern, '*');
    const std::string_view first = pieces.front();
    const std::string_view last = pieces.back();
    // The length check stops prefix and suffix from overlapping: "AB*BC" against "ABC" fails
    // because 3 < 2 + 2.
    if (text.size() < first.size() + last.size()) return false;
    if (!text.starts_with(first) || !text.ends_with(last)) return false;
    // Middle pieces must fit, in order, between the first piece and the start of the last one.
    const std::string_view middle_region = text.substr(0, text.size() - last.size());
    std::size_t position = first.size();
    // Each middle piece is searched from the end of the one before, taking its earliest place;
    // that leaves the most room for the pieces after it. For "A*B*B" against "AB", the region is
    // "A" and no "B" is found after position 1, so there is no match.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        if (pieces[i].empty()) continue;
        const std::size_t found = middle_region.find(pieces[i], position);
        if (found == std::string_view::npos) return false;
        position = found + pieces[i].size();
    }
    return true;
}

std::optional<RuleMatch> match_rule(std::string_view key, std::string_view code) {
    if (key.starts_with(kSourcePrefix)) {
        const auto source = source_named(key.substr(kSourcePrefix.size()));
        if (!source || issue_source_from_code(code) != *source) return std::nullopt;
        return RuleMatch{0, 0, key.size()};
    }
    const std::size_t star = key.find('*');
    if (star != std::string_view::npos) {
        if (!glob_matches(key, code)) return std::nullopt;
        return RuleMatch{2, star, key.size()};
    }
    // An exact match is tested before the last segment, so a code with no "/" equal to the key
    // ranks 3, not 1.
    if (key == code) return RuleMatch{3, 0, key.size()};
    const std::size_t slash = code.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? code : code.substr(slash + 1);
    // Only the final segment counts: "SoundfieldGroupMissing" does not match a code that ends in
    // "/MCATitle".
    if (key == last) return RuleMatch{1, 0, key.size()};
    return std::nullopt;
}

ValidationReport ValidationReport::apply_rules(const RuleMap& rules) && {
    // An empty map returns the report untouched, flags included, even if they no longer agree with
    // the lists.
    if (rules.empty()) return std::move(*this);
    // The lists are rebuilt below without add, so the cap is not applied again and existing
    // summaries pass through as ordinary findings; the old counts would no longer describe the
    // lists.
    tally.clear();
    std::vector<ValidationIssue> pending;
    // Findings are gathered in the order critical, errors, warnings, info, and that order decides
    // where re-graded findings sit in their new list.
    for (auto* list : {&critical, &errors, &warnings, &info}) {
        for (auto& issue : *list) pending.push_back(std::move(issue));
        list->clear();
    }
    for (auto& issue : pending) {
        // Points into the map; its elements stay in place while the map is only read.
        const std::pair<const std::string, RuleSeverity>* best_rule = nullptr;
        RuleMatch best;
        for (const auto& rule : rules) {
            const auto match = match_rule(rule.first, issue.code);
            if (!match) continue;
            // Strictly better only: among equal matches the first key in map order stays.
            if (best_rule == nullptr || *match > best) {
                best_rule = &rule;
                best = *match;
            }
        }
        if (best_rule == nullptr) {
            list_of(*this, issue.severity).push_back(std::move(issue));
            continue;
        }
        if (best_rule->second == RuleSeverity::Off) {
            // insert_or_assign replaces any earlier suppressed_by value with this rule's key.
            issue.context.insert_or_assign(std::string(kSuppressedBy), best_rule->first);
            issue.severity = IssueSeverity::Info;
            suppressed.push_back(std::move(issue));
            continue;
        }
        issue.severity = to_issue_severity(best_rule->second);
        list_of(*this, issue.severity).push_back(std::move(issue));
    }
    // Unlike add, the flags are recomputed from the lists, so suppressing or downgrading the only
    // Critical restores is_playable.
    is_playable = critical.empty();
    is_compliant = critical.empty() && errors.empty();
    return std::move(*this);
}

ValidationReport apply_rules(ValidationReport report, const RuleMap& rules) {
    // Forwards to the member so a report can be passed by value and returned re-graded.
    return std::move(report).apply_rules(rules);
}

}  // namespace pelvane::diagnostics
