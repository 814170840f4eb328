// Rules file reading, `--rule` values and the error chain print form.
#include "cli/rules_config.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace pelvane::cli {
namespace {

TEST(RulesJson, ReadsBothSeverityFormsInOrder) {
    const auto entries = parse_rules_json(
        "{\n  \"SizeMismatch\": \"off\",\n  \"\": {\"critical\": null},\n  \"a\\u00e9\": \"warn\","
        " \"SizeMismatch\": \"info\" }\n\n");
    ASSERT_TRUE(entries.has_value()) << entries.error();
    const std::vector<RuleEntry> expected = {
        {"SizeMismatch", "off"}, {"", "critical"}, {"a\xc3\xa9", "warn"}, {"SizeMismatch", "info"}};
    EXPECT_EQ(*entries, expected);
    // An empty object with surrounding spaces parses to no entries.
    EXPECT_TRUE(parse_rules_json(" {} ")->empty());
}

// Positions are 1-based columns for errors at a byte. For errors reported after a token, the
// column is that of the token's last byte, or 0 at the start of a line or text.
TEST(RulesJson, ErrorsNameLineAndColumn) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[\"off\"]", "invalid type: sequence, expected a map at line 1 column 0"},
        {"\n  {\"a\": {}}", "expected value at line 2 column 10"},
        {"{\"a\": {\"off\": null, \"b\": 1}}", "expected value at line 1 column 18"},
        {"  true", "invalid type: boolean `true`, expected a map at line 1 column 6"},
        {"{\"a\": \"warning\"}",
         "unknown variant `warning`, expected one of `off`, `info`, `warn`, `error`, `critical` "
         "at line 1 column 15"},
        {"{\n  \"a\": \"Warn\"\n}",
         "unknown variant `Warn`, expected one of `off`, `info`, `warn`, `error`, `critical` at "
         "line 2 column 13"},
        {"{\"a\": 3}", "expected value at line 1 column 7"},
        {"{\"a\": \"off\"} x", "trailing characters at line 1 column 14"},
        {"{\"a\": \"off\",}", "trailing comma at line 1 column 13"},
        {"{a: \"off\"}", "key must be a string at line 1 column 2"},
        {"{\"a\" \"off\"}", "expected `:` at line 1 column 6"},
        {"{\"a\": \"off\"", "EOF while parsing an object at line 1 column 11"},
        {"{\"a\": {\"off\": 1}}", "invalid type: integer `1`, expected unit at line 1 column 15"},
        {"\"off\"", "invalid type: string \"off\", expected a map at line 1 column 5"},
        {"\n{\"a\": {\"off\": 12}}",
         "invalid type: integer `12`, expected unit at line 2 column 16"},
    };
    // Each case must fail, and its message must match exactly, including line and column.
    for (const auto& [text, message] : cases) {
        const auto entries = parse_rules_json(text);
        ASSERT_FALSE(entries.has_value()) << text;
        EXPECT_EQ(entries.error(), message) << text;
    }
}

// Each file is written through a temporary `ofstream`, so it is flushed and closed at the end of
// that statement, before it is read.
TEST(RulesConfig, FileErrorsCarryThePathAndTheCause) {
    const auto dir = std::filesystem::temp_directory_path() / "pelvane-rules-test";
    std::filesystem::create_directories(dir);
    const auto bad = (dir / "bad.json").string();
    std::ofstream(bad) << "{\"x\": \"warning\"}";
    const auto latin1 = (dir / "latin1.json").string();
    // A lone 0xE9 byte is not valid UTF-8, so the file is refused during reading, before the JSON
    // reader runs.
    std::ofstream(latin1) << "{\"\xe9\": \"off\"}";

    const auto missing = read_rules_config((dir / "missing.json").string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "Cannot read rules config: " + (dir / "missing.json").string());
    // These cause strings come from `read_text_file`, not from the rules reader.
    EXPECT_EQ(missing.error().causes,
              std::vector<std::string>{"No such file or directory (os error 2)"});

    const auto directory = read_rules_config(dir.string());
    ASSERT_FALSE(directory.has_value());
    EXPECT_EQ(directory.error().causes, std::vector<std::string>{"Is a directory (os error 21)"});

    const auto not_utf8 = read_rules_config(latin1);
    ASSERT_FALSE(not_utf8.has_value());
    EXPECT_EQ(not_utf8.error().causes,
              std::vector<std::string>{"stream did not contain valid UTF-8"});

    const auto invalid = read_rules_config(bad);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().text, "Invalid rules config JSON: " + bad);
    ASSERT_EQ(invalid.error().causes.size(), 1u);
    EXPECT_NE(invalid.error().causes[0].find("unknown variant `warning`"), std::string::npos);

    const auto oversized = (dir / "oversized.json").string();
    std::ofstream(oversized) << "{}";
    // The file is extended past the limit, so the size check refuses it whatever its contents.
    std::filesystem::resize_file(oversized, kMaxRulesConfigBytes + 1);
    const auto too_large = read_rules_config(oversized);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().text, "Cannot read rules config: " + oversized);
    EXPECT_EQ(too_large.error().causes,
              std::vector<std::string>{"larger than the limit of 16 MiB"});

    // Every way the file can be refused is a usage error.
    for (const auto* error : {&missing, &directory, &not_utf8, &invalid, &too_large}) {
        // Exit status 2 is what a Usage kind maps to here, for file and parse failures alike.
        EXPECT_EQ(error->error().exit_status(), 2) << error->error().text;
    }
    std::filesystem::remove_all(dir);
}

// Checks that leading spaces stay in the key, that an empty key is accepted, and that severity
// words are matched case-sensitively.
TEST(RuleOption, SplitsAtTheFirstEquals) {
    EXPECT_EQ(*parse_rule_option(" a=warn"), (RuleEntry{" a", "warn"}));
    EXPECT_EQ(*parse_rule_option("=off"), (RuleEntry{"", "off"}));
    EXPECT_EQ(parse_rule_option("a==off").error().text,
              "Invalid severity '=off', expected: off|info|warn|error|critical");
    EXPECT_EQ(parse_rule_option("a=Warn").error().text,
              "Invalid severity 'Warn', expected: off|info|warn|error|critical");
    EXPECT_EQ(parse_rule_option("a").error().text,
              "Invalid --rule format 'a', expected RULE=SEVERITY");
    // A format error carries only its headline, with no cause lines.
    EXPECT_TRUE(parse_rule_option("a").error().causes.empty());
    EXPECT_EQ(parse_rule_option("a").error().exit_status(), 2);
    EXPECT_EQ(parse_rule_option("a=fatal").error().exit_status(), 2);
}

TEST(CollectRules, RuleOptionsFollowTheFile) {
    const auto dir = std::filesystem::temp_directory_path() / "pelvane-collect-test";
    std::filesystem::create_directories(dir);
    const auto file = (dir / "rules.json").string();
    std::ofstream(file) << "{\"k\": \"error\", \"j\": \"info\"}";
    // The file's two entries come first, then the three options. Repeated keys are kept rather
    // than merged.
    const auto entries = collect_rules(file, {"k=off", "j=warn", "j=critical"});
    ASSERT_TRUE(entries.has_value());
    const std::vector<RuleEntry> expected = {
        {"k", "error"}, {"j", "info"}, {"k", "off"}, {"j", "warn"}, {"j", "critical"}};
    EXPECT_EQ(*entries, expected);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelvane::cli
