// The `cpl` command: the header facts and segment outline of one CPL.
#pragma once

#include "cli/command_error.hpp"

#include <expected>
#include <optional>
#include <string>

namespace pelvane::cli {

// Marks each step in `stage` as it begins.
std::expected<void, CommandError> cmd_cpl(const std::string& path,
                                          const std::optional<std::string>& uuid,
                                          CommandStage& stage);

}  // namespace pelvane::cli
