// Writing a command's text to standard output in one piece, with write failures as errors.
#pragma once

#include "cli/command_error.hpp"

#include <expected>
#include <string_view>

namespace pelvane::cli {

std::expected<void, CommandError> write_stdout(std::string_view text);

}  // namespace pelvane::cli
