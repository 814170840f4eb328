// Dispatch of the two commands and the exit statuses: 0 success, 1 error, 2 usage error.
#include "cli/run.hpp"

#include "cli/command_error.hpp"
#include "cli/command_line.hpp"
#include "cli/cpl_command.hpp"
#include "cli/validate_command.hpp"

#include <cstdio>
#include <iostream>

namespace pelvane::cli {
namespace {

std::expected<void, CommandError> dispatch(const Cli& cli) {
    if (const auto* validate = std::get_if<ValidateArgs>(&cli.command)) {
        return cmd_validate(*validate);
    }
    const auto& cpl = std::get<CplArgs>(cli.command);
    return cmd_cpl(cpl.path, cpl.uuid);
}

}  // namespace

int run(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    auto parsed = parse_command_line(args, std::cout, std::cerr);
    if (const auto* stop = std::get_if<ParseExit>(&parsed)) {
        std::cout.flush();
        return stop->status;
    }
    const auto outcome = dispatch(std::get<Cli>(parsed));
    std::cout.flush();
    if (outcome) return 0;
    const std::string report = format_error_report(outcome.error());
    std::fwrite(report.data(), 1, report.size(), stderr);
    return 1;
}

}  // namespace pelvane::cli
