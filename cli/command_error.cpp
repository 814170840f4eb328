// Printing of an error chain: one cause indented by four spaces, several numbered from 0.
#include "cli/command_error.hpp"

#include "core/storage/storage.hpp"
#include "xml/quote.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <utility>

namespace pelvane::cli {
namespace {

// Continuation lines of a multi-line cause line up with the start of its text. Causes quote
// paths, server replies and document values, so every other control character is escaped.
std::string indent_continuations(std::string_view text, std::size_t width) {
    std::string result;
    const std::string pad(width, ' ');
    for (const char c : escape_lines(text)) {
        result += c;
        if (c == '\n') result += pad;
    }
    return result;
}

}  // namespace

std::string escape_lines(std::string_view bytes) {
    // A stray byte such as 0x9b would still be a control to an 8-bit terminal.
    const std::string valid = storage::to_utf8_lossy(bytes);
    std::string_view text = valid;
    std::string out;
    for (;;) {
        const std::size_t end = text.find('\n');
        xml::append_escaped_outside_text(out, text.substr(0, end));
        if (end == std::string_view::npos) return out;
        out += '\n';
        text.remove_prefix(end + 1);
    }
}

CommandError usage_error(std::string text) {
    return CommandError{std::move(text), {}, CommandError::Kind::Usage};
}

std::string format_error_report(const CommandError& error) {
    std::string out = "Error: " + xml::escape_outside_text(storage::to_utf8_lossy(error.text));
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

int report_out_of_memory(const CommandStage& stage) noexcept {
    std::fflush(stdout);
    std::fputs("Error: out of memory while ", stderr);
    std::fputs(stage.what(), stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    return 1;
}

}  // namespace pelvane::cli
