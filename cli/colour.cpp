// Colour decision from the terminal state and the NO_COLOR / TERM conventions.
#include "cli/colour.hpp"

#include "core/storage/storage.hpp"

#include <unistd.h>

#include <cstdlib>

namespace pelvane::cli {

ColourEnvironment current_colour_environment() {
    ColourEnvironment environment;
    environment.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    // A NO_COLOR value that is not valid UTF-8 counts as unset.
    if (const char* value = std::getenv("NO_COLOR");
        value != nullptr && storage::is_valid_utf8(value)) {
        environment.no_color = value;
    }
    if (const char* value = std::getenv("TERM"); value != nullptr) environment.term = value;
    return environment;
}

bool decide_colour(const ColourEnvironment& environment, OutputFormat format) {
    return environment.stdout_is_terminal && !environment.no_color.has_value() &&
           environment.term != "dumb" && format != OutputFormat::Json;
}

}  // namespace pelvane::cli
