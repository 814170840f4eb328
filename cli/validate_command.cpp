// The `validate` driver: the steps run in a fixed order; see cmd_validate.
#include "cli/validate_command.hpp"

#include "cli/colour.hpp"
#include "cli/rules_config.hpp"

namespace pelvane::cli {

std::expected<void, CommandError> cmd_validate(const ValidateArgs& args) {
    if (args.hash_concurrency == 0) {
        return std::unexpected(CommandError{"--hash-concurrency must be at least 1", {}});
    }
    auto rules = collect_rules(args.rules_config, args.rules);
    if (!rules) return std::unexpected(rules.error());
    const bool use_color = decide_colour(current_colour_environment(), args.format);
    (void)use_color;
    return std::unexpected(CommandError{"package loading is not available yet", {}});
}

}  // namespace pelvane::cli
