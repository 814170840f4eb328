// The `validate` command: options, rules, colour, package loading, passes, report, exit status.
#pragma once

#include "cli/command_error.hpp"
#include "cli/command_line.hpp"

#include <expected>

namespace pelvane::cli {

// Marks each step in `stage` as it begins.
std::expected<void, CommandError> cmd_validate(const ValidateArgs& args, CommandStage& stage);

}  // namespace pelvane::cli
