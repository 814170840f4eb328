// ValidationIssue: one finding with its severity, category, source, location, code, message,
// optional suggestion, context entries and the locations of merged duplicates.
#pragma once

#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/diagnostics/classification.hpp"
#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/location.hpp"

namespace pelvane::diagnostics {

// Text that is viewed rather than owned (std::string_view and the like): copied when stored.
template <typename T>
concept BorrowedText =
    std::convertible_to<T, std::string_view> && !std::convertible_to<T, std::string>;

struct ValidationIssue {
    IssueSeverity severity = IssueSeverity::Info;
    Category category;
    IssueSource source = IssueSource::ProseRule;  // always issue_source_from_code(code)
    Location location;
    std::string code;
    std::string message;
    std::optional<std::string> suggestion;
    // Key order keeps reports byte-identical from run to run.
    std::map<std::string, std::string> context;
    std::vector<Location> additional_instances;

    // A finding with an empty location, no suggestion, no context and the source derived from
    // the code text.
    static ValidationIssue make(IssueSeverity severity, Category category, std::string_view code,
                                std::string message);
    template <ValidationCode Code>
    static ValidationIssue make(IssueSeverity severity, Category category, Code value,
                                std::string message) {
        return make(severity, std::move(category), diagnostics::code(value), std::move(message));
    }

    // A borrowed message (a std::string_view) is copied into the finding.
    template <BorrowedText Message>
    static ValidationIssue make(IssueSeverity severity, Category category, std::string_view code,
                                const Message& message) {
        return make(severity, std::move(category), code, std::string(std::string_view(message)));
    }
    template <ValidationCode Code, BorrowedText Message>
    static ValidationIssue make(IssueSeverity severity, Category category, Code value,
                                const Message& message) {
        return make(severity, std::move(category), diagnostics::code(value),
                    std::string(std::string_view(message)));
    }

    // A finding whose severity and category are the code's defaults.
    template <ValidationCodeWithDefaults Code>
    static ValidationIssue from_code(Code value, std::string message) {
        return make(default_severity(value), default_category(value), diagnostics::code(value),
                    std::move(message));
    }

    // Replaces any earlier suggestion.
    ValidationIssue with_suggestion(std::string_view text) &&;
    ValidationIssue with_suggestion(std::string_view text) const&;
    // Inserts or overwrites one context entry.
    ValidationIssue with_context(std::string_view key, std::string value) &&;
    ValidationIssue with_context(std::string_view key, std::string value) const&;
    // Replaces the location.
    ValidationIssue with_location(Location value) &&;
    ValidationIssue with_location(Location value) const&;

    friend bool operator==(const ValidationIssue&, const ValidationIssue&) = default;
};

// Keys in member order; "suggestion" is null when absent, "context" always an object,
// "additional_instances" only when there are any.
void to_json(nlohmann::ordered_json& json, const ValidationIssue& issue);

}  // namespace pelvane::diagnostics
