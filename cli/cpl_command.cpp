// The `cpl` command.
#include "cli/cpl_command.hpp"

namespace pelvane::cli {

std::expected<void, CommandError> cmd_cpl(const std::string& path,
                                          const std::optional<std::string>& uuid) {
    (void)path;
    (void)uuid;
    return std::unexpected(CommandError{"CPL reading is not available yet", {}});
}

}  // namespace pelvane::cli
