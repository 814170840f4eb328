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

}  // namespace
}  // namespace pelvane::cli
