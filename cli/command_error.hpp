// The error a command returns: a message and its causes, outermost first, printed by main.
#pragma once

#include <string>
#include <vector>

namespace pelvane::cli {

struct CommandError {
    std::string text;
    std::vector<std::string> causes;

    std::string message() const { return text; }
};

// "Error: " and the text, then the "Caused by:" block when there are causes.
std::string format_error_report(const CommandError& error);

}  // namespace pelvane::cli
