// Printing of an error chain: one cause indented by four spaces, several numbered from 0.
#include "cli/command_error.hpp"

#include <fmt/core.h>

namespace pelvane::cli {
namespace {

// Continuation lines of a multi-line cause line up with the start of its text.
std::string indent_continuations(const std::string& text, std::size_t width) {
    std::string result;
    const std::string pad(width, ' ');
    for (const char c : text) {
        result += c;
        if (c == '\n') result += pad;
    }
    return result;
}

}  // namespace

std::string format_error_report(const CommandError& error) {
    std::string out = "Error: " + error.text;
    if (!error.causes.empty()) {
        out += "\n\nCaused by:";
        if (error.causes.size() == 1) {
            out += "\n    " + indent_continuations(error.causes.front(), 4);
        } else {
            for (std::size_t i = 0; i < error.causes.size(); ++i) {
                out += fmt::format("\n{:>5}: {}", i, indent_continuations(error.causes[i], 7));
            }
        }
    }
    out += "\n";
    return out;
}

}  // namespace pelvane::cli
