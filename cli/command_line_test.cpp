// Command-line parsing: values CLI11 would read differently, help and usage-error statuses.
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace pelvane::cli {
namespace {

// A parse result together with everything written to each stream.
struct Outcome {
    std::variant<Cli, ParseExit> result;
    std::string out;
    std::string err;
};

// Prepends a full program path, so help texts are expected to name only "pelvane".
Outcome parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/local/bin/pelvane");
    std::ostringstream out;
    std::ostringstream err;
    auto result = parse_command_line(args, out, err);
    return {std::move(result), out.str(), err.str()};
}

// Uses EXPECT because a helper returning a value cannot use ASSERT. On a parse stop it returns a
// default ValidateArgs, so the caller's comparisons fail visibly.
ValidateArgs validate_args(const Outcome& outcome) {
    const auto* cli = std::get_if<Cli>(&outcome.result);
    EXPECT_NE(cli, nullptr) << outcome.err;
    if (cli == nullptr) return {};
    return std::get<ValidateArgs>(cli->command);
}

// Leading zeros read as decimal ("010" is 10), and zero is accepted here. The 64-bit maximum
// parses, while one more, spaces, exponents, hex or a second '+' do not.
TEST(ParseHashConcurrency, AcceptsDecimalWithOptionalPlusOnly) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"8", 8},
        {"010", 10},
        {"+3", 3},
        {"0", 0},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"0x10", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1e3", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_hash_concurrency(text), expected) << text;
    }
}

TEST(CommandLine, UsageErrorsEndWithStatusTwoOnStandardError) {
    // "--skip-hashes=false" fails through disable_flag_override, and "--rules-config=" becomes an
    // empty value refused by kNonEmpty. "\xff" and the truncated "\xc3" fail the UTF-8 check, and
    // "help frobnicate" fails the hand-made topic check.
    const std::vector<std::vector<std::string>> cases = {
        {"--version"},
        {"validate"},
        {"validate", ""},
        {"validate", "pkg", "--format", "JSON"},
        {"validate", "pkg", "--hash-concurrency", "-1"},
        {"validate", "pkg", "--hash-concurrency", "x"},
        {"validate", "pkg", "--hash-concurrency", "99999999999999999999"},
        {"validate", "pkg", "--rules-config", ""},
        {"validate", "pkg", "--core-spec", "v2017"},
        {"validate", "pkg", "--app2e-spec", "Auto"},
        {"validate", "pkg", "--unknown"},
        {"validate", "pkg", "--skip-hashes=false"},
        {"validate", "pkg", "--exit-zero=no"},
        {"validate", "pkg", "--skip-disk-checks=0"},
        {"validate", "pkg", "--rules-config="},
        {"validate", "pkg", "--format="},
        {"validate", "pkg", "--rule", "a=\xff"},
        {"cpl", "pkg", "--uuid", "\xc3"},
        {"cpl"},
        {"frobnicate"},
        {"help", "frobnicate"},
    };
    for (const auto& args : cases) {
        const auto outcome = parse(args);
        const auto* stop = std::get_if<ParseExit>(&outcome.result);
        ASSERT_NE(stop, nullptr) << args.back();
        EXPECT_EQ(stop->status, 2) << args.back();
        EXPECT_FALSE(outcome.err.empty()) << args.back();
        EXPECT_TRUE(outcome.out.empty()) << args.back();
    }
}

// Every form of help must print usage to standard output, leave standard error empty and exit with
// 0.
TEST(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                  {"-h"},
                                                                  {"help"},
                                                                  {"validate", "--help"},
                                                                  {"help", "cpl"},
                                                                  {"help", "help"}}) {
        const auto outcome = parse(args);
        const auto* stop = std::get_if<ParseExit>(&outcome.result);
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop->status, 0);
        EXPECT_TRUE(outcome.err.empty());
        EXPECT_NE(outcome.out.find("Usage: pelvane"), std::string::npos) << outcome.out;
    }
    // "PATH" comes from the type_name given to --rules-config.
    EXPECT_NE(parse({"help", "validate"}).out.find("--rules-config PATH"), std::string::npos);
}

// The description is checked because this help goes to standard error, not standard output.
TEST(CommandLine, NoArgumentsPrintsHelpOnStandardErrorWithStatusTwo) {
    const auto outcome = parse({});
    ASSERT_TRUE(std::holds_alternative<ParseExit>(outcome.result));
    EXPECT_EQ(std::get<ParseExit>(outcome.result).status, 2);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_NE(outcome.err.find("SMPTE ST 2067 IMF validator"), std::string::npos);
}

// Each value must match the ParsedTexts defaults after conversion.
TEST(CommandLine, ValidateDefaults) {
    const auto args = validate_args(parse({"validate", "pkg"}));
    EXPECT_EQ(args.path, "pkg");
    EXPECT_FALSE(args.skip_hashes);
    EXPECT_EQ(args.hash_concurrency, 8u);
    EXPECT_EQ(args.format, OutputFormat::Summary);
    EXPECT_EQ(args.core_spec, CoreSpecVersion::Auto);
    EXPECT_EQ(args.app2e_spec, App2eSpecVersion::Auto);
    EXPECT_FALSE(args.rules_config.has_value());
    EXPECT_TRUE(args.rules.empty());
}

TEST(CommandLine, ValidateReadsEveryOption) {
    // A --rule before the path, a leading space kept in " b=warn" and "--rule=c==x" left whole for
    // CLI11 all show that rule values are taken verbatim.
    const auto args = validate_args(parse({"validate",      "--rule",
                                           "a=off",         "pkg",
                                           "--skip-hashes", "--hash-concurrency",
                                           "010",           "-f",
                                           "csv",           "--core-spec",
                                           "v2016",         "--app2e-spec",
                                           "none",          "--skip-disk-checks",
                                           "--exit-zero",   "--rules-config",
                                           "rules.json",    "--rule",
                                           " b=warn",       "--rule=c==x"}));
    EXPECT_EQ(args.path, "pkg");
    EXPECT_TRUE(args.skip_hashes);
    EXPECT_EQ(args.hash_concurrency, 10u);
    EXPECT_EQ(args.format, OutputFormat::Csv);
    EXPECT_EQ(args.core_spec, CoreSpecVersion::V2016);
    EXPECT_EQ(args.app2e_spec, App2eSpecVersion::None);
    EXPECT_TRUE(args.skip_disk_checks);
    EXPECT_TRUE(args.exit_zero);
    EXPECT_EQ(args.rules_config, "rules.json");
    EXPECT_EQ(args.rules, (std::vector<std::string>{"a=off", " b=warn", "c==x"}));
}

// expected(1) with allow_extra_args(false) keeps "pkg" as the path after two rules.
TEST(CommandLine, RuleNeverSwallowsThePath) {
    const auto args =
        validate_args(parse({"validate", "--rule", "a=off", "--rule", "b=off", "pkg"}));
    EXPECT_EQ(args.path, "pkg");
    EXPECT_EQ(args.rules, (std::vector<std::string>{"a=off", "b=off"}));
}

// "-f=csv" is the value csv, not "=csv"; "--rule=" is the empty value, not a missing one.
TEST(CommandLine, ValuesAttachedWithEquals) {
    const auto args = validate_args(
        parse({"validate", "pkg", "-f=csv", "--rule=", "--rule=a=off", "--hash-concurrency=+4"}));
    EXPECT_EQ(args.format, OutputFormat::Csv);
    EXPECT_EQ(args.rules, (std::vector<std::string>{"", "a=off"}));
    EXPECT_EQ(args.hash_concurrency, 4u);
    // After "--", "--rule=" is not split and becomes the path.
    EXPECT_EQ(validate_args(parse({"validate", "--", "--rule="})).path, "--rule=");
    // Each short form splits at its first '=', and each long form keeps its empty or
    // '='-containing value.
    for (const auto& [option, expected] : std::vector<std::pair<std::string, std::string>>{
             {"-u=abc", "abc"}, {"-u==x", "=x"}, {"--uuid=", ""}, {"--uuid=u=v", "u=v"}}) {
        const auto outcome = parse({"cpl", "pkg", option});
        const auto* cli = std::get_if<Cli>(&outcome.result);
        ASSERT_NE(cli, nullptr) << option << " " << outcome.err;
        EXPECT_EQ(std::get<CplArgs>(cli->command).uuid, expected) << option;
    }
}

// No UUID format check at parse time; an absent -u leaves uuid as nullopt.
TEST(CommandLine, CplTakesAnyUuidText) {
    const auto outcome = parse({"cpl", "pkg", "-u", "not-a-uuid"});
    const auto* cli = std::get_if<Cli>(&outcome.result);
    ASSERT_NE(cli, nullptr) << outcome.err;
    const auto& cpl = std::get<CplArgs>(cli->command);
    EXPECT_EQ(cpl.path, "pkg");
    EXPECT_EQ(cpl.uuid, "not-a-uuid");
    const auto without = parse({"cpl", "pkg"});
    EXPECT_FALSE(std::get<CplArgs>(std::get<Cli>(without.result).command).uuid.has_value());
}

}  // namespace
}  // namespace pelvane::cli
