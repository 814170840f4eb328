// ValidationReport: findings filed by severity, the playable and compliant flags, the profile and
// the creation time; with duplicate merging and the JSON form.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/diagnostics/classification.hpp"
#include "core/diagnostics/issue.hpp"
#include "core/diagnostics/rules.hpp"

namespace pelvane::diagnostics {

struct ValidationReport {
    std::vector<ValidationIssue> critical;
    std::vector<ValidationIssue> errors;
    std::vector<ValidationIssue> warnings;
    std::vector<ValidationIssue> info;
    std::vector<ValidationIssue> suppressed;  // switched off by a rule; severity Info
    bool is_playable = true;                  // no Critical finding
    bool is_compliant = true;                 // no Critical and no Error finding
    ValidationProfile profile = ValidationProfile::SMPTE;
    std::string timestamp;  // RFC 3339 UTC creation time

    // An empty report stamped with the current time, or with `now` (for tests).
    static ValidationReport make();
    static ValidationReport make(std::chrono::system_clock::time_point now);

    // Files the finding into the list of its severity; Error clears is_compliant, Critical
    // clears both flags. Never sets a flag back to true.
    void add(ValidationIssue issue);

    // Merges repeated codes within critical, errors, warnings and info (see collapse).
    void aggregate();

    // Re-grades or switches off findings by the most specific matching rule, then recomputes
    // the flags from the lists.
    ValidationReport apply_rules(const RuleMap& rules) &&;

    friend bool operator==(const ValidationReport&, const ValidationReport&) = default;
};

ValidationReport apply_rules(ValidationReport report, const RuleMap& rules);

// Keeps the first finding of each code in place and appends to its additional_instances the
// location and merged instances of every later finding with the same code (compared exactly);
// the later findings are dropped.
void collapse(std::vector<ValidationIssue>& issues);

// Keys in member order; "suppressed" only when not empty.
void to_json(nlohmann::ordered_json& json, const ValidationReport& report);

}  // namespace pelvane::diagnostics
