// The "Error: " report with its chain of causes.
#include "cli/command_error.hpp"

#include <gtest/gtest.h>

namespace pelvane::cli {
namespace {

TEST(ErrorReport, PrintsTheChainOfCauses) {
    EXPECT_EQ(format_error_report({"Validation failed", {}}), "Error: Validation failed\n");
    EXPECT_EQ(format_error_report({"outer", {"inner\nsecond line"}}),
              "Error: outer\n\nCaused by:\n    inner\n    second line\n");
    EXPECT_EQ(format_error_report({"outer", {"first", "second\nmore"}}),
              "Error: outer\n\nCaused by:\n    0: first\n    1: second\n       more\n");
}

// The text and the causes quote paths and replies: only the layout's own line breaks stay.
TEST(ErrorReport, EscapesControlCharactersOfTextAndCauses) {
    EXPECT_EQ(format_error_report({"cannot read package at /a\nb\x1b[2J",
                                   {"\xc2\x9b"
                                    "1\r\nnext"}}),
              "Error: cannot read package at /a\\u{a}b\\u{1b}[2J\n\nCaused by:\n"
              "    \\u{9b}1\\u{d}\n    next\n");
    EXPECT_EQ(escape_lines("usage: \x07x\x9b\nRun with --help\n"),
              "usage: \\u{7}x\uFFFD\nRun with --help\n");
}

}  // namespace
}  // namespace pelvane::cli
