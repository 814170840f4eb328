// End to end: command lines against the exit status and the exact standard-error text.
#include "cli/tests/run_binary.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pelvane::cli {
namespace {

using testing::run_pelvane;
using testing::RunOptions;
using testing::source_path;

// 16 MiB, the limit named in the "larger than the limit of 16 MiB" messages.
constexpr std::uint64_t kRulesLimit = std::uint64_t{16} << 20;
// In ExitStatuses this package validates with status 0, while kFailingPackage fails with 1 unless
// a rule or --exit-zero overrides it.
const std::string kValidPackage = source_path("examples/ht-imp");
const std::string kFailingPackage = source_path("examples/sample-imp");

// Each test gets a scratch directory, created in SetUp and removed with everything in it in
// TearDown, holding two rules files that fail in different ways.
class CommandLineE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time out of each
        // other's directories.
        dir_ =
            std::filesystem::temp_directory_path() / ("pelvane-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(path("bad.json")) << "{\n  \"SizeMismatch\": \"warning\"\n}\n";
        // Valid JSON, but an array where a map of rules is expected.
        std::ofstream(path("array.json")) << "[]";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(CommandLineE2e, UsageErrorsAndHelp) {
    // help_on_stdout selects between two outcomes: usage on standard output with an empty standard
    // error, or an empty standard output with a non-empty standard error.
    struct Case {
        std::vector<std::string> args;
        int status;
        bool help_on_stdout;
    };
    // "--version" is refused like any unknown option, and a second positional after "pkg" is
    // refused as well.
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
        // Only the first and last arguments, e.g. "validate 0x10", which is enough to tell the
        // cases apart.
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
    // Bare invocation prints the usage text itself, on standard error.
    EXPECT_NE(run_pelvane({}).err.find("Usage: pelvane"), std::string::npos);
}

// Option values refused after parsing are usage errors, as the parser's own are: status 2.
TEST_F(CommandLineE2e, OptionValuesRefusedByTheValidateDriver) {
    // Never created, so reading it fails with "No such file or directory".
    const std::string missing = path("missing.json");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first case combines a zero concurrency with a missing rules file, yet only the
    // concurrency message is expected, so that check comes before the rules file is read.
    // "a=b=off" splits at the first '=', giving the severity "b=off", and a bad "b=" is still
    // caught after a valid "a=off".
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
        {{"validate", "pkg", "--rule", "abc"},
         "Error: Invalid --rule format 'abc', expected RULE=SEVERITY\n"},
        {{"validate", "pkg", "--rule", "SizeMismatch=fatal"},
         "Error: Invalid severity 'fatal', expected: off|info|warn|error|critical\n"},
        {{"validate", "pkg", "--rules-config", dir_.string()},
         "Error: Cannot read rules config: " + dir_.string() +
             "\n\nCaused by:\n    Is a directory (os error 21)\n"},
        {{"validate", "pkg", "--rules-config", "/dev/zero"},
         "Error: Cannot read rules config: /dev/zero\n\nCaused by:\n    larger than the limit of "
         "16 MiB\n"},
    };
    // Every case ends with status 2 and an empty standard output.
    for (const auto& c : cases) {
        const auto result = run_pelvane(c.args);
        EXPECT_EQ(result.status, 2) << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args.back();
        EXPECT_EQ(result.out, "") << c.args.back();
    }
}

// A rules file of exactly the limit is read; one byte more is refused before it is read.
TEST_F(CommandLineE2e, RulesFileAtItsSizeLimit) {
    // The JSON text is padded with spaces, which keep it valid JSON, up to the exact size being
    // tested.
    const std::string rules = "{\"SizeMismatch\": \"off\"}";
    for (const std::uint64_t size : {kRulesLimit, kRulesLimit + 1}) {
        const std::string file = path("sized.json");
        // Binary mode keeps the byte count exact. The second pass truncates and rewrites the same
        // file one byte longer.
        std::ofstream(file, std::ios::binary) << rules << std::string(size - rules.size(), ' ');
        const auto result =
            run_pelvane({"validate", kValidPackage, "--skip-hashes", "--rules-config", file});
        // At the limit, the valid package passes with no output on standard error.
        if (size == kRulesLimit) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, "Error: Cannot read rules config: " + file +
                                      "\n\nCaused by:\n    larger than the limit of 16 MiB\n");
            EXPECT_EQ(result.out, "");
        }
    }
}

// A pipe that ends is read like a file: the rule it holds turns the package's one error off.
TEST_F(CommandLineE2e, RulesFileFromAPipe) {
    const std::string fifo = path("rules.fifo");
    // The pipe lives in the scratch directory, readable and writable by the owner only.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
    // thread while pelvane runs.
    std::thread writer(
        [&] { std::ofstream(fifo, std::ios::binary) << "{\"UnresolvedUuid\": \"off\"}"; });
    const auto result =
        run_pelvane({"validate", kFailingPackage, "--skip-hashes", "--rules-config", fifo});
    // Should the program not have opened the pipe, opening it here releases the writer.
    const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // join is called only after the unblocking open, or it could wait forever.
    writer.join();
    if (unblock >= 0) ::close(unblock);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Without the rule the same package fails with 1, so the 0 above comes from the rule read
    // through the pipe.
    EXPECT_EQ(run_pelvane({"validate", kFailingPackage, "--skip-hashes"}).status, 1);
}

// Every exit status, end to end: 0 for help and passing runs, 1 for failed runs and errors,
// 2 for usage errors wherever they are found.
TEST_F(CommandLineE2e, ExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        // An empty err_end matches any standard error, since every string ends with "".
        std::string err_end;  // the end of standard error
    };
    const std::string missing = path("missing");
    // A missing package fails with 1, while a missing rules file with the same OS error is a usage
    // error with 2. "-f json" exits 0 even for the failing package and the missing path.
    const std::vector<Case> cases = {
        {{"--help"}, 0, ""},
        {{"validate", kValidPackage}, 0, ""},
        {{"validate", kFailingPackage, "--skip-hashes", "--exit-zero"}, 0, ""},
        {{"validate", kFailingPackage, "--skip-hashes", "-f", "json"}, 0, ""},
        {{"validate", missing, "-f", "json"}, 0, ""},
        {{"cpl", kValidPackage}, 0, ""},
        {{"validate", kFailingPackage, "--skip-hashes"}, 1, "Error: Validation failed\n"},
        {{"validate", kFailingPackage, "--skip-hashes", "-f", "csv"}, 1,
         "Error: Validation failed\n"},
        {{"validate", missing}, 1, "(os error 2)\n"},
        {{"cpl", missing}, 1, "(os error 2)\n"},
        {{}, 2, ""},
        {{"validate"}, 2, ""},
        {{"validate", kValidPackage, "--hash-concurrency", "x"}, 2, ""},
        {{"validate", kValidPackage, "--hash-concurrency", "0"}, 2,
         "Error: --hash-concurrency must be at least 1\n"},
        {{"validate", kValidPackage, "--rule", "abc"}, 2,
         "Error: Invalid --rule format 'abc', expected RULE=SEVERITY\n"},
        {{"validate", kValidPackage, "--rule", "SizeMismatch=fatal"}, 2,
         "Error: Invalid severity 'fatal', expected: off|info|warn|error|critical\n"},
        {{"validate", kValidPackage, "--rules-config", missing}, 2,
         "No such file or directory (os error 2)\n"},
    };
    for (const auto& c : cases) {
        const auto result = run_pelvane(c.args);
        std::string label;
        for (const auto& arg : c.args) label += arg + " ";
        EXPECT_EQ(result.status, c.status) << label << "\n" << result.err;
        EXPECT_TRUE(result.err.ends_with(c.err_end)) << label << "\n" << result.err;
        // Usage errors must leave standard output empty, whatever else was printed.
        if (c.status == 2) {
            EXPECT_EQ(result.out, "") << label;
        }
    }
}

// A CPL file larger than the document limit is refused by its size, before any of it is read.
TEST_F(CommandLineE2e, CplFileOverTheDocumentLimit) {
    const std::string cpl = path("CPL_huge.xml");
    // One byte of content, then grown to one byte over 1 GiB, the limit named in the expected
    // message.
    std::ofstream(cpl) << "<";
    std::filesystem::resize_file(cpl, (std::uint64_t{1} << 30) + 1);
    const auto result = run_pelvane({"cpl", cpl});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: reading CPL file " + cpl + "\n\nCaused by:\n    larger than the limit of 1 GiB\n");
    EXPECT_EQ(result.out, "");
}

// Running out of memory ends the command with status 1 and names what it was doing; it never
// aborts. The CPL is a sparse file just under the document size limit, which the program cannot
// hold within the address space it is given.
TEST_F(CommandLineE2e, OutOfMemoryIsAnErrorNamingTheStage) {
    const auto package = dir_ / "package";
    // A copy, so that growing its CPL leaves the package under examples untouched.
    std::filesystem::copy(kValidPackage, package);
    std::string cpl;
    // The CPL is found by its "CPL_" file-name prefix; if several match, the last one listed wins.
    for (const auto& entry : std::filesystem::directory_iterator(package)) {
        if (entry.path().filename().string().starts_with("CPL_")) cpl = entry.path().string();
    }
    ASSERT_FALSE(cpl.empty());
    // One byte under 1 GiB, so the size check passes and the program goes on to read the file.
    std::filesystem::resize_file(cpl, (std::uint64_t{1} << 30) - 1);

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Summary and JSON output both stop while reading the package; the cpl command names its own
    // stage.
    const std::vector<Case> cases = {
        {{"validate", package.string(), "--skip-hashes"},
         "Error: out of memory while reading the package\n"},
        {{"validate", package.string(), "-f", "json"},
         "Error: out of memory while reading the package\n"},
        {{"cpl", cpl}, "Error: out of memory while reading the CPL file\n"},
    };
    RunOptions options;
    // 128 MiB, far less than the CPL's size, is passed to run_pelvane as the address-space limit.
    options.address_space_limit = std::uint64_t{128} << 20;
    for (const auto& c : cases) {
        const auto result = run_pelvane(c.args, options);
        EXPECT_EQ(result.status, 1) << c.args.front();
        EXPECT_EQ(result.err, c.err) << c.args.front();
        EXPECT_EQ(result.out, "") << c.args.front();
    }
}

}  // namespace
}  // namespace pelvane::cli
