// The error a command returns: a message and its causes, outermost first, printed by main; and
// the stage a command is in, named when it runs out of memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelvane::cli {

struct CommandError {
    // A usage error is an option value refused after parsing: it ends with status 2, as the
    // parser's own usage errors do; any other failure ends with status 1.
    enum class Kind { Failure, Usage };

    std::string text;
    std::vector<std::string> causes;
    Kind kind = Kind::Failure;

    std::string message() const { return text; }
    int exit_status() const { return kind == Kind::Usage ? 2 : 1; }
};

// A text for standard error whose line breaks are all the program's own, the outside texts it
// quotes escaped already: its line breaks kept, every other control and bidirectional
// formatting character of each line escaped, and invalid UTF-8 replaced.
std::string escape_lines(std::string_view bytes);

// An option value refused by a command, without causes.
CommandError usage_error(std::string text);

// "Error: " and the text, then the "Caused by:" block when there are causes.
std::string format_error_report(const CommandError& error);

// What a command is doing, as the "while ..." of the out-of-memory message. Holds only string
// literals, so the message can be written when no memory is left.
class CommandStage {
  public:
    void enter(const char* what) noexcept { what_ = what; }
    const char* what() const noexcept { return what_; }

  private:
    const char* what_ = "reading the command line";
};

// Writes "Error: out of memory while {stage}" and a newline to standard error without
// allocating; returns the exit status, 1.
int report_out_of_memory(const CommandStage& stage) noexcept;

}  // namespace pelvane::cli
