// The "Error: " report with its chain of causes.
#include "cli/command_error.hpp"

#include <gtest/gtest.h>

namespace pelvane::cli {
namespace {

TEST(ErrorReport, PrintsTheChainOfCauses) {
    EXPECT_EQ(format_error_report({"Validation failed", {}}), "Error: Validation failed\n");
    EXPECT_EQ(format_error_report({"outer", {"inner"}}), "Error: outer\n\nCaused by:\n    inner\n");
    EXPECT_EQ(format_error_report({"outer", {"first", "second"}}),
              "Error: outer\n\nCaused by:\n    0: first\n    1: second\n");
}

// The text and the causes quote paths, replies and document values: a line break in them is
// escaped too, so that none can start a line of its own.
TEST(ErrorReport, EscapesControlCharactersOfTextAndCauses) {
    EXPECT_EQ(format_error_report({"cannot read package at /a\nb\x1b[2J",
                                   {"\xc2\x9b"
                                    "1\r\nnext"}}),
              "Error: cannot read package at /a\\u{a}b\\u{1b}[2J\n\nCaused by:\n"
              "    \\u{9b}1\\u{d}\\u{a}next\n");
    EXPECT_EQ(format_error_report({"outer", {"a\nError: forged", "b\x9b\n"}}),
              "Error: outer\n\nCaused by:\n    0: a\\u{a}Error: forged\n    1: b\uFFFD\\u{a}\n");
    EXPECT_EQ(escape_lines("usage: \x07x\x9b\nRun with --help\n"),
              "usage: \\u{7}x\uFFFD\nRun with --help\n");
}

}  // namespace
}  // namespace pelvane::cli
