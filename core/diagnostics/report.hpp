// ValidationReport: findings filed by severity, the playable and compliant flags, the profile and
// the creation time; with duplicate merging and the JSON form.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/diagnostics/classification.hpp"
#include "core/diagnostics/issue.hpp"
#include "core/diagnostics/rules.hpp"

namespace pelvane::diagnostics {

// At most this many findings of one code are kept for one document; the rest are counted by one
// more finding of that code.
inline constexpr std::size_t kMaxFindingsPerCode = 1000;

// How many findings of each code and document a report has been given, and where the finding
// that counts the omitted ones stands. Bookkeeping only: it takes no part in comparing reports.
class FindingTally {
  public:
    struct Count {
        std::size_t filed = 0;
        IssueSeverity summary_severity = IssueSeverity::Info;
        std::size_t summary_index = 0;  // in the list of summary_severity
    };
    Count& count(std::string_view code, std::string_view document);
    void clear() { counts_.clear(); }

    friend bool operator==(const FindingTally&, const FindingTally&) { return true; }

  private:
    std::unordered_map<std::string, Count> counts_;
};

// The document a finding is about, as the cap counts it and names it: its file, else its
// composition playlist, else the packing list or sidecar composition map of its context, else
// the package as a whole (empty).
std::string document_of(const ValidationIssue& issue);

// The finding that stands for `omitted` findings of its code left out of `document`: where the
// first of them was, with the count in its message and none of the details of its own.
ValidationIssue omitted_findings_summary(ValidationIssue first_omitted, std::size_t omitted,
                                         std::string_view document);

// How many findings a summary of omitted_findings_summary stands for; none for any other finding.
std::optional<std::size_t> omitted_count(const ValidationIssue& issue);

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
    FindingTally tally;     // for the cap of add(); reset where the lists are rebuilt

    // An empty report stamped with the current time, or with `now` (for tests).
    static ValidationReport make();
    static ValidationReport make(std::chrono::system_clock::time_point now);

    // Files the finding into the list of its severity; Error clears is_compliant, Critical
    // clears both flags. Never sets a flag back to true. Past kMaxFindingsPerCode findings of
    // one code for one document (named by `document`, or by document_of), the finding is not
    // kept: one more finding of that code and severity says how many were left out. A summary
    // filed from elsewhere counts for the findings it stands for, under this report's document.
    void add(ValidationIssue issue);
    void add(ValidationIssue issue, std::string_view document);

    // Merges repeated codes within critical, errors, warnings and info (see collapse).
    void aggregate();

    // Re-grades or switches off findings by the most specific matching rule, then recomputes
    // the flags from the lists.
    ValidationReport apply_rules(const RuleMap& rules) &&;

    friend bool operator==(const ValidationReport&, const ValidationReport&) = default;
};

// The report's list that holds findings of this severity.
std::vector<ValidationIssue>& list_of(ValidationReport& report, IssueSeverity severity);

ValidationReport apply_rules(ValidationReport report, const RuleMap& rules);

// Keeps the first finding of each code in place and appends to its additional_instances the
// location and merged instances of every later finding with the same code (compared exactly);
// the later findings are dropped.
void collapse(std::vector<ValidationIssue>& issues);

// Keys in member order; "suppressed" only when not empty.
void to_json(nlohmann::ordered_json& json, const ValidationReport& report);

}  // namespace pelvane::diagnostics
