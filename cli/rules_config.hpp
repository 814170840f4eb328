// The severity override rules of `validate`: the JSON rules file and the `--rule RULE=SEVERITY`
// options, read into (key, severity word) entries in the order they apply.
#pragma once

#include "cli/command_error.hpp"

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelvane::cli {

// The accepted severity words, in RuleSeverity order.
inline constexpr std::array<std::string_view, 5> kSeverityWords{"off", "info", "warn", "error",
                                                                "critical"};

// One rule: key and one of kSeverityWords. Later entries replace earlier ones with the same key.
using RuleEntry = std::pair<std::string, std::string>;

// Reads a rules document: a JSON object whose members map rule keys to severities, either a
// string word or the one-member object form {"word": null}. Errors carry line and column.
std::expected<std::vector<RuleEntry>, std::string> parse_rules_json(std::string_view text);

// The largest rules file read: a real one is a few hundred bytes.
inline constexpr std::size_t kMaxRulesConfigBytes = std::size_t{16} << 20;

// Reads the rules file at `path` ("Cannot read rules config: {}" / "Invalid rules config JSON:
// {}"). Every error here is a usage error.
std::expected<std::vector<RuleEntry>, CommandError> read_rules_config(const std::string& path);

// Splits one `--rule` value at its first "=" and checks the severity word; a usage error
// otherwise.
std::expected<RuleEntry, CommandError> parse_rule_option(const std::string& value);

// The rules file's entries (when a path is given), then the `--rule` options in order.
std::expected<std::vector<RuleEntry>, CommandError> collect_rules(
    const std::optional<std::string>& rules_config, const std::vector<std::string>& rules);

}  // namespace pelvane::cli
