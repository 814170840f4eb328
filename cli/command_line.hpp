// The pelvane command line: its two commands, their options, and the parse outcome
// (parsed commands, or an exit status after help or a usage error was printed).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelvane::cli {

enum class OutputFormat { Summary, Markdown, Csv, Json };
enum class CoreSpecVersion { Auto, V2013, V2016, V2020 };
enum class App2eSpecVersion { Auto, None, V2020, V2021, V2023 };

// `validate` members in command-line order; paths stay raw bytes as typed.
struct ValidateArgs {
    std::string path;
    bool skip_hashes = false;
    std::uint64_t hash_concurrency = 8;
    OutputFormat format = OutputFormat::Summary;
    CoreSpecVersion core_spec = CoreSpecVersion::Auto;
    App2eSpecVersion app2e_spec = App2eSpecVersion::Auto;
    bool skip_disk_checks = false;
    bool exit_zero = false;
    std::optional<std::string> rules_config;
    std::vector<std::string> rules;
};

struct CplArgs {
    std::string path;
    std::optional<std::string> uuid;
};

using CliCommand = std::variant<ValidateArgs, CplArgs>;

struct Cli {
    CliCommand command;
};

// The parser stopped: help or an error was printed and the process ends with this status.
struct ParseExit {
    int status;
};

// args[0] is the invoked program path; its last component names the program in help texts.
std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args,
                                                std::ostream& out, std::ostream& err);

// Decimal digits with an optional leading "+", fitting in 64 bits.
std::optional<std::uint64_t> parse_hash_concurrency(std::string_view text);

}  // namespace pelvane::cli
