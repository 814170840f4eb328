// Severity override rules: a map of rule keys (exact code, last code segment, slash-separated
// glob with "*", or "source:" and a source name) to the severity they impose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/diagnostics/classification.hpp"

namespace pelvane::diagnostics {

enum class RuleSeverity : std::uint8_t { Off, Info, Warn, Error, Critical };

// Key order makes the choice between equally specific rules fixed: the first key wins.
using RuleMap = std::map<std::string, RuleSeverity>;

// The context key that marks a suppressed finding; its value is the rule key.
inline constexpr std::string_view kSuppressedBy = "suppressed_by";

struct RuleSeverityError {
    std::string text;  // the rejected word

    // "unknown variant `{}`, expected one of `off`, `info`, `warn`, `error`, `critical`"
    std::string message() const;
};

// Reads "off", "info", "warn", "error" or "critical" (lower case only).
std::expected<RuleSeverity, RuleSeverityError> parse_rule_severity(std::string_view text);
std::string_view to_string(RuleSeverity severity);

// The severity a non-off rule imposes.
IssueSeverity to_issue_severity(RuleSeverity severity);

// How specifically a rule key matched a code; a greater value is more specific.
struct RuleMatch {
    int kind_rank = 0;              // 3 exact, 2 glob, 1 last segment, 0 source
    std::size_t star_position = 0;  // globs only: byte position of the first "*" in the key
    std::size_t key_length = 0;

    friend auto operator<=>(const RuleMatch&, const RuleMatch&) = default;
};

// Tests one rule key against a finding's code; no value when it does not match.
std::optional<RuleMatch> match_rule(std::string_view key, std::string_view code);

// One key segment with "*" against one code segment ("*" never spans "/").
bool glob_segment_matches(std::string_view pattern, std::string_view text);

}  // namespace pelvane::diagnostics
