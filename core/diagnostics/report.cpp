// Report filing, duplicate merging and JSON form.
#include "core/diagnostics/report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/diagnostics/json.hpp"
#include "core/diagnostics/timestamp.hpp"

namespace pelvane::diagnostics {
namespace {

// Reserves one element per finding, then serialises each finding straight into its appended slot.
void write_issues(nlohmann::ordered_json& slot, const std::vector<ValidationIssue>& issues) {
    slot = nlohmann::ordered_json::array();
    slot.get_ref<nlohmann::ordered_json::array_t&>().reserve(issues.size());
    for (const auto& issue : issues) to_json(add_element(slot), issue);
}

constexpr std::string_view kOmittedPrefix = "\u2026 and ";

// With 3 omitted, code C and an empty document this gives the prefix followed by "3 more C
// findings in the package".
std::string omitted_message(std::size_t omitted, std::string_view code, std::string_view document) {
    return fmt::format("{}{} more {} findings in {}", kOmittedPrefix, omitted, code,
                       document.empty() ? std::string_view("the package") : document);
}

}  // namespace

// Any severity outside the first three cases, Critical included, falls through to the critical
// list.
std::vector<ValidationIssue>& list_of(ValidationReport& report, IssueSeverity severity) {
    switch (severity) {
        case IssueSeverity::Info:
            return report.info;
        case IssueSeverity::Warning:
            return report.warnings;
        case IssueSeverity::Error:
            return report.errors;
        case IssueSeverity::Critical:
            break;
    }
    return report.critical;
}

// The summary keeps the first omitted finding's severity, category, location and code, and drops
// its suggestion, context and merged locations, which belong to that one finding only.
ValidationIssue omitted_findings_summary(ValidationIssue first_omitted, std::size_t omitted,
                                         std::string_view document) {
    first_omitted.message = omitted_message(omitted, first_omitted.code, document);
    first_omitted.suggestion.reset();
    first_omitted.context.clear();
    first_omitted.additional_instances.clear();
    return first_omitted;
}

// Parses a summary message back into its count: the prefix, one to 19 digits (few enough that the
// count cannot overflow a 64-bit size_t), then the tail naming this finding's own code; any other
// message gives nullopt.
std::optional<std::size_t> omitted_count(const ValidationIssue& issue) {
    std::string_view text = issue.message;
    if (!text.starts_with(kOmittedPrefix)) return std::nullopt;
    text.remove_prefix(kOmittedPrefix.size());
    std::size_t count = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && digits < 19 && text[digits] >= '0' && text[digits] <= '9';
         ++digits)
        count = count * 10 + static_cast<std::size_t>(text[digits] - '0');
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    const std::string tail = fmt::format(" more {} findings in ", issue.code);
    if (!text.starts_with(tail)) return std::nullopt;
    return count;
}

// The key joins code and document with a newline, so ("ab", "c") and ("a", "bc") give different
// keys as long as the code holds no newline.
FindingTally::Count& FindingTally::count(std::string_view code, std::string_view document) {
    std::string key;
    key.reserve(code.size() + 1 + document.size());
    key.append(code).push_back('\n');
    key.append(document);
    return counts_[std::move(key)];
}

// Tried in order: the file's last path component, the playlist file name, "CPL" with its id, then
// a "pkl_id" or "scm_id" context entry; an empty result reads as "the package" in summaries.
std::string document_of(const ValidationIssue& issue) {
    const auto& location = issue.location;
    if (location.file) return location.file->filename().string();
    if (location.cpl_filename) return *location.cpl_filename;
    if (location.cpl_id) return "CPL " + types::to_string(*location.cpl_id);
    for (const std::string_view key : {"pkl_id", "scm_id"}) {
        if (auto found = issue.context.find(std::string(key)); found != issue.context.end()) {
            return fmt::format("{} {}", key == "pkl_id" ? "PKL" : "SCM", found->second);
        }
    }
    return {};
}

ValidationReport ValidationReport::make() {
    return make(std::chrono::system_clock::now());
}

ValidationReport ValidationReport::make(std::chrono::system_clock::time_point now) {
    ValidationReport report;
    report.timestamp = format_rfc3339_utc(now);
    return report;
}

void ValidationReport::add(ValidationIssue issue) {
    const std::string document = document_of(issue);
    add(std::move(issue), document);
}

// Caps each (code, document) pair: with a cap of N, the first N findings are filed, the next
// becomes a summary counting 1 omitted, and each later one only raises that summary's count and is
// not stored. A finding that is already a summary adds its own count on top of the N kept.
void ValidationReport::add(ValidationIssue issue, std::string_view document) {
    auto& count = tally.count(issue.code, document);
    const std::optional<std::size_t> summarised = omitted_count(issue);
    const std::size_t before = count.filed;
    if (summarised) {
        // max lifts a pair still under the cap up to it, e.g. a summary of 5 arriving after 2
        // findings makes filed N + 5, and so 5 omitted.
        count.filed = std::max(count.filed, kMaxFindingsPerCode) + *summarised;
    } else {
        ++count.filed;
    }
    if (before > kMaxFindingsPerCode) {
        const std::size_t omitted = count.filed - kMaxFindingsPerCode;
        // The summary is found by the severity and index saved when it was filed; the dropped
        // finding's own severity is not used.
        auto& summary = list_of(*this, count.summary_severity)[count.summary_index];
        summary.message = omitted_message(omitted, summary.code, document);
        return;
    }
    if (count.filed > kMaxFindingsPerCode) {
        issue =
            omitted_findings_summary(std::move(issue), count.filed - kMaxFindingsPerCode, document);
        count.summary_severity = issue.severity;
        count.summary_index = list_of(*this, issue.severity).size();
    }
    // Errors clear is_compliant and critical findings clear both flags; info and warnings leave
    // them as they are.
    switch (issue.severity) {
        case IssueSeverity::Info:
            info.push_back(std::move(issue));
            return;
        case IssueSeverity::Warning:
            warnings.push_back(std::move(issue));
            return;
        case IssueSeverity::Error:
            errors.push_back(std::move(issue));
            is_compliant = false;
            return;
        case IssueSeverity::Critical:
            critical.push_back(std::move(issue));
            is_playable = false;
            is_compliant = false;
            return;
    }
}

void ValidationReport::aggregate() {
    // collapse shrinks and reorders the lists, which would leave the tally's saved summary indices
    // pointing at other findings, so the tally is emptied first.
    tally.clear();
    collapse(critical);
    collapse(errors);
    collapse(warnings);
    collapse(info);
}

// Keeps the first finding of each code in its original order; each later one adds its location and
// then its own merged locations to that first finding, and its message, suggestion and context are
// dropped.
void collapse(std::vector<ValidationIssue>& issues) {
    if (issues.size() < 2) return;
    std::vector<ValidationIssue> merged;
    std::unordered_map<std::string, std::size_t> first_by_code;
    for (auto& issue : issues) {
        const auto [it, inserted] = first_by_code.try_emplace(issue.code, merged.size());
        if (inserted) {
            merged.push_back(std::move(issue));
            continue;
        }
        auto& instances = merged[it->second].additional_instances;
        instances.push_back(std::move(issue.location));
        for (auto& location : issue.additional_instances) instances.push_back(std::move(location));
    }
    issues = std::move(merged);
}

void to_json(nlohmann::ordered_json& json, const ValidationReport& report) {
    // Nine is every member written here, suppressed included, which is added only when non-empty.
    make_object(json, 9);
    write_issues(add_member(json, "critical"), report.critical);
    write_issues(add_member(json, "errors"), report.errors);
    write_issues(add_member(json, "warnings"), report.warnings);
    write_issues(add_member(json, "info"), report.info);
    if (!report.suppressed.empty()) write_issues(add_member(json, "suppressed"), report.suppressed);
    add_member(json, "is_playable") = report.is_playable;
    add_member(json, "is_compliant") = report.is_compliant;
    to_json(add_member(json, "profile"), report.profile);
    add_member(json, "timestamp") = report.timestamp;
}

}  // namespace pelvane::diagnostics
