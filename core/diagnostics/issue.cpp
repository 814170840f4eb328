// Finding construction, builders and JSON form.
#include "core/diagnostics/issue.hpp"

#include <nlohmann/json.hpp>

namespace pelvane::diagnostics {

ValidationIssue ValidationIssue::make(IssueSeverity severity, Category category,
                                      std::string_view code, std::string message) {
    ValidationIssue issue;
    issue.severity = severity;
    issue.category = std::move(category);
    issue.source = issue_source_from_code(code);
    issue.code = std::string(code);
    issue.message = std::move(message);
    return issue;
}

ValidationIssue ValidationIssue::with_suggestion(std::string_view text) && {
    suggestion = std::string(text);
    return std::move(*this);
}

ValidationIssue ValidationIssue::with_context(std::string_view key, std::string value) && {
    context.insert_or_assign(std::string(key), std::move(value));
    return std::move(*this);
}

ValidationIssue ValidationIssue::with_location(Location value) && {
    location = std::move(value);
    return std::move(*this);
}

ValidationIssue ValidationIssue::with_suggestion(std::string_view text) const& {
    return ValidationIssue(*this).with_suggestion(text);
}

ValidationIssue ValidationIssue::with_context(std::string_view key, std::string value) const& {
    return ValidationIssue(*this).with_context(key, std::move(value));
}

ValidationIssue ValidationIssue::with_location(Location value) const& {
    return ValidationIssue(*this).with_location(std::move(value));
}

void to_json(nlohmann::ordered_json& json, const ValidationIssue& issue) {
    json = nlohmann::ordered_json::object();
    json["severity"] = issue.severity;
    json["category"] = issue.category;
    json["source"] = issue.source;
    json["location"] = issue.location;
    json["code"] = issue.code;
    json["message"] = issue.message;
    json["suggestion"] =
        issue.suggestion ? nlohmann::ordered_json(*issue.suggestion) : nlohmann::ordered_json();
    json["context"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : issue.context) json["context"][key] = value;
    if (!issue.additional_instances.empty()) {
        json["additional_instances"] = nlohmann::ordered_json::array();
        for (const auto& location : issue.additional_instances) {
            json["additional_instances"].push_back(location);
        }
    }
}

}  // namespace pelvane::diagnostics
