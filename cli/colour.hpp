// Whether the text reports and the progress display use ANSI colour.
#pragma once

#include "cli/command_line.hpp"

#include <optional>
#include <string>

namespace pelvane::cli {

struct ColourEnvironment {
    bool stdout_is_terminal = false;
    std::optional<std::string> no_color;  // NO_COLOR, when set
    std::optional<std::string> term;      // TERM, when set
};

// Reads the terminal state of standard output and the NO_COLOR and TERM variables.
ColourEnvironment current_colour_environment();

// Colour only on a terminal, without NO_COLOR (even empty), with TERM not "dumb", never for json.
bool decide_colour(const ColourEnvironment& environment, OutputFormat format);

}  // namespace pelvane::cli
