// Dispatch of the two commands and the exit statuses: 0 success, 1 error, 2 usage error. Running
// out of memory anywhere in a command is an error, named by the stage it happened in.
#include "cli/run.hpp"

#include "cli/command_error.hpp"
#include "cli/command_line.hpp"
#include "cli/cpl_command.hpp"
#include "cli/validate_command.hpp"
#include "core/storage/storage.hpp"
#include "xml/quote.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>

namespace pelvane::cli {
namespace {

std::expected<void, CommandError> dispatch(const Cli& cli, CommandStage& stage) {
    if (const auto* validate = std::get_if<ValidateArgs>(&cli.command)) {
        return cmd_validate(*validate, stage);
    }
    const auto& cpl = std::get<CplArgs>(cli.command);
    return cmd_cpl(cpl.path, cpl.uuid, stage);
}

// The parser's messages repeat what was typed, which may hold line breaks and other controls.
// Their own lines are kept by taking them from a second parse of the typed texts escaped, into
// a discarded output: the same refusal, quoting the escaped texts.
std::string parser_messages(const std::vector<std::string>& args, const std::string& messages) {
    if (messages.empty()) return messages;
    if (std::none_of(args.begin(), args.end(), xml::needs_outside_escape)) {
        return escape_lines(messages);
    }
    std::vector<std::string> escaped;
    escaped.reserve(args.size());
    for (const auto& arg : args) escaped.push_back(xml::escape_outside_text(arg));
    std::ostringstream discarded;
    std::ostringstream again;
    const auto reparsed = parse_command_line(escaped, discarded, again);
    if (std::holds_alternative<ParseExit>(reparsed) && !again.str().empty()) {
        return escape_lines(again.str());
    }
    // The escaped texts were not refused alike: every line break of the messages is escaped.
    return xml::escape_outside_text(storage::to_utf8_lossy(messages)) + "\n";
}

int run_command(int argc, char** argv, CommandStage& stage) {
    const std::vector<std::string> args(argv, argv + argc);
    std::ostringstream parse_messages;
    auto parsed = parse_command_line(args, std::cout, parse_messages);
    const std::string messages = parser_messages(args, parse_messages.str());
    std::fwrite(messages.data(), 1, messages.size(), stderr);
    if (const auto* stop = std::get_if<ParseExit>(&parsed)) {
        std::cout.flush();
        return stop->status;
    }
    const auto outcome = dispatch(std::get<Cli>(parsed), stage);
    std::cout.flush();
    if (outcome) return 0;
    stage.enter("writing the error message");
    const std::string report = format_error_report(outcome.error());
    std::fwrite(report.data(), 1, report.size(), stderr);
    return outcome.error().exit_status();
}

// The C library loads its unwinder the first time an exception crosses one of its once-calls,
// and ends the program if that load fails, as it does when memory has run out. One such
// crossing at start loads it while memory is still there.
void load_unwinder() {
    std::once_flag once;
    try {
        std::call_once(once, [] { throw 0; });
    } catch (int) {
    }
}

}  // namespace

int run(int argc, char** argv) {
    load_unwinder();
    CommandStage stage;
    try {
        return run_command(argc, argv, stage);
    } catch (const std::bad_alloc&) {
        return report_out_of_memory(stage);
    } catch (const std::length_error&) {
        // A size past what any allocation can hold: out of memory just the same.
        return report_out_of_memory(stage);
    }
}

}  // namespace pelvane::cli
