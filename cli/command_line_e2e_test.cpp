// End to end: command lines against the exit status and the exact standard-error text.
#include "cli/tests/run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pelvane::cli {
namespace {

using testing::run_pelvane;

class CommandLineE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("pelvane-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(path("bad.json")) << "{\n  \"SizeMismatch\": \"warning\"\n}\n";
        std::ofstream(path("array.json")) << "[]";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(CommandLineE2e, UsageErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool help_on_stdout;
    };
    const std::vector<Case> cases = {
        {{}, 2, false},
        {{"--help"}, 0, true},
        {{"help"}, 0, true},
        {{"help", "validate"}, 0, true},
        {{"cpl", "-h"}, 0, true},
        {{"--version"}, 2, false},
        {{"validate", "--version", "pkg"}, 2, false},
        {{"validate"}, 2, false},
        {{"validate", ""}, 2, false},
        {{"validate", "pkg", "--format", "JSON"}, 2, false},
        {{"validate", "pkg", "-f", "xml"}, 2, false},
        {{"validate", "pkg", "--hash-concurrency", "-1"}, 2, false},
        {{"validate", "pkg", "--hash-concurrency", "0x10"}, 2, false},
        {{"validate", "pkg", "--hash-concurrency", "18446744073709551616"}, 2, false},
        {{"validate", "pkg", "--rules-config", ""}, 2, false},
        {{"validate", "pkg", "--rule"}, 2, false},
        {{"validate", "pkg", "extra"}, 2, false},
        {{"cpl"}, 2, false},
        {{"frobnicate"}, 2, false},
    };
    for (const auto& c : cases) {
        const auto result = run_pelvane(c.args);
        const std::string label = c.args.empty() ? "(none)" : c.args.front() + " " + c.args.back();
        EXPECT_EQ(result.status, c.status) << label << "\n" << result.err;
        if (c.help_on_stdout) {
            EXPECT_NE(result.out.find("Usage: pelvane"), std::string::npos) << label;
            EXPECT_EQ(result.err, "") << label;
        } else {
            EXPECT_EQ(result.out, "") << label;
            EXPECT_NE(result.err, "") << label;
        }
    }
    EXPECT_NE(run_pelvane({}).err.find("Usage: pelvane"), std::string::npos);
}

TEST_F(CommandLineE2e, OptionErrorsOfTheValidateDriver) {
    const std::string missing = path("missing.json");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"validate", "pkg", "--hash-concurrency", "0", "--rules-config", missing},
         "Error: --hash-concurrency must be at least 1\n"},
        {{"validate", "pkg", "--hash-concurrency", "+0"},
         "Error: --hash-concurrency must be at least 1\n"},
        {{"validate", "pkg", "--hash-concurrency", "2305843009213693952"},
         "Error: --hash-concurrency must be at most 2305843009213693951\n"},
        {{"validate", "pkg", "--rules-config", missing},
         "Error: Cannot read rules config: " + missing +
             "\n\nCaused by:\n    No such file or directory (os error 2)\n"},
        {{"validate", "pkg", "--rules-config", path("bad.json")},
         "Error: Invalid rules config JSON: " + path("bad.json") +
             "\n\nCaused by:\n    unknown variant `warning`, expected one of `off`, `info`, "
             "`warn`, `error`, `critical` at line 2 column 27\n"},
        {{"validate", "pkg", "--rules-config", path("array.json")},
         "Error: Invalid rules config JSON: " + path("array.json") +
             "\n\nCaused by:\n    invalid type: sequence, expected a map at line 1 column 0\n"},
        {{"validate", "pkg", "--rule", "SizeMismatch"},
         "Error: Invalid --rule format 'SizeMismatch', expected RULE=SEVERITY\n"},
        {{"validate", "pkg", "--rule", "a=Warn"},
         "Error: Invalid severity 'Warn', expected: off|info|warn|error|critical\n"},
        {{"validate", "pkg", "--rule", "a=b=off"},
         "Error: Invalid severity 'b=off', expected: off|info|warn|error|critical\n"},
        {{"validate", "pkg", "--rule", "a=off", "--rule", "b="},
         "Error: Invalid severity '', expected: off|info|warn|error|critical\n"},
    };
    for (const auto& c : cases) {
        const auto result = run_pelvane(c.args);
        EXPECT_EQ(result.status, 1) << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args.back();
        EXPECT_EQ(result.out, "") << c.args.back();
    }
}

}  // namespace
}  // namespace pelvane::cli
