// Printing of an error chain: one cause indented by four spaces, several numbered from 0.
#include "cli/command_error.hpp"

#include "core/storage/storage.hpp"
#include "xml/quote.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <utility>

namespace pelvane::cli {
namespace {

// The text and the causes quote paths, server replies and document values, and none the
// program builds spans lines: a line break in one came from outside, so it is escaped like any
// other control.
std::string escape_whole(std::string_view text) {
    return xml::escape_outside_text(storage::to_utf8_lossy(text));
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
    std::string out = "Error: " + escape_whole(error.text);
    if (!error.causes.empty()) {
        out += "\n\nCaused by:";
        if (error.causes.size() == 1) {
            out += "\n    " + escape_whole(error.causes.front());
        } else {
            for (std::size_t i = 0; i < error.causes.size(); ++i) {
                out += fmt::format("\n{:>5}: {}", i, escape_whole(error.causes[i]));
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
