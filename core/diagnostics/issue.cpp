// Finding construction, builders and JSON form.
#include "core/diagnostics/issue.hpp"

#include <nlohmann/json.hpp>

#include "core/diagnostics/json.hpp"

namespace pelvane::diagnostics {

// The source is always derived from the code text, so it cannot disagree with the code. For
// example, "XSD/TypeInvalid" gives XsdLayer, while "PELVANE:Mxf/OpenFailed" gives EngineInternal.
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

// On a temporary, each builder changes the finding in place and moves it out. This lets calls
// chain without copying the context or locations.
ValidationIssue ValidationIssue::with_suggestion(std::string_view text) && {
    suggestion = std::string(text);
    return std::move(*this);
}

ValidationIssue ValidationIssue::with_context(std::string_view key, std::string value) && {
    // Setting the same key twice keeps the last value and leaves a single entry.
    context.insert_or_assign(std::string(key), std::move(value));
    return std::move(*this);
}

ValidationIssue ValidationIssue::with_location(Location value) && {
    location = std::move(value);
    return std::move(*this);
}

ValidationIssue ValidationIssue::with_suggestion(std::string_view text) const& {
    // ValidationIssue(*this) is a temporary, so this call goes to the rvalue overload on a copy
    // and leaves the original unchanged.
    return ValidationIssue(*this).with_suggestion(text);
}

ValidationIssue ValidationIssue::with_context(std::string_view key, std::string value) const& {
    return ValidationIssue(*this).with_context(key, std::move(value));
}

ValidationIssue ValidationIssue::with_location(Location value) const& {
    return ValidationIssue(*this).with_location(std::move(value));
}

// Written in place, like every JSON form (see make_object).
void to_json(nlohmann::ordered_json& json, const ValidationIssue& issue) {
    // The eight base members are severity, category, source, location, code, message, suggestion
    // and context. additional_instances makes nine. Adding or removing a member means changing
    // both counts.
    make_object(json, issue.additional_instances.empty() ? 8 : 9);
    to_json(add_member(json, "severity"), issue.severity);
    to_json(add_member(json, "category"), issue.category);
    to_json(add_member(json, "source"), issue.source);
    to_json(add_member(json, "location"), issue.location);
    add_member(json, "code") = issue.code;
    add_member(json, "message") = issue.message;
    // The suggestion key is written even when there is no suggestion. It is filled only when one
    // is set, so readers always find the key.
    auto& suggestion = add_member(json, "suggestion");
    if (issue.suggestion) suggestion = *issue.suggestion;
    auto& context = add_member(json, "context");
    make_object(context, issue.context.size());
    for (const auto& [key, value] : issue.context) add_member(context, key) = value;
    // This member is added only when there are extra instances, which matches the count of 9 given
    // to make_object above.
    if (!issue.additional_instances.empty()) {
        auto& instances = add_member(json, "additional_instances");
        instances = nlohmann::ordered_json::array();
        // Reserving capacity for every location up front keeps the array from growing one element
        // at a time.
        instances.get_ref<nlohmann::ordered_json::array_t&>().reserve(
            issue.additional_instances.size());
        for (const auto& location : issue.additional_instances) {
            to_json(add_element(instances), location);
        }
    }
}

}  // namespace pelvane::diagnostics
