// Report filing, duplicate merging and JSON form.
#include "core/diagnostics/report.hpp"

#include <unordered_map>

#include "core/diagnostics/timestamp.hpp"

namespace pelvane::diagnostics {
namespace {

nlohmann::ordered_json issue_array(const std::vector<ValidationIssue>& issues) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& issue : issues) array.push_back(issue);
    return array;
}

}  // namespace

ValidationReport ValidationReport::make() {
    return make(std::chrono::system_clock::now());
}

ValidationReport ValidationReport::make(std::chrono::system_clock::time_point now) {
    ValidationReport report;
    report.timestamp = format_rfc3339_utc(now);
    return report;
}

void ValidationReport::add(ValidationIssue issue) {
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
    collapse(critical);
    collapse(errors);
    collapse(warnings);
    collapse(info);
}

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
    json = nlohmann::ordered_json::object();
    json["critical"] = issue_array(report.critical);
    json["errors"] = issue_array(report.errors);
    json["warnings"] = issue_array(report.warnings);
    json["info"] = issue_array(report.info);
    if (!report.suppressed.empty()) json["suppressed"] = issue_array(report.suppressed);
    json["is_playable"] = report.is_playable;
    json["is_compliant"] = report.is_compliant;
    json["profile"] = report.profile;
    json["timestamp"] = report.timestamp;
}

}  // namespace pelvane::diagnostics
