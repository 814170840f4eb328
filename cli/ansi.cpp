// ANSI SGR wrapping.
#include "cli/ansi.hpp"

#include <fmt/core.h>

namespace pelvane::cli {

std::string ansi(int code, std::string_view text, bool enabled) {
    if (!enabled) return std::string(text);
    // With colour on, code 32 and "ok" give ESC[32mokESC[0m: the code, the text, then a reset.
    return fmt::format("\x1b[{}m{}\x1b[0m", code, text);
}

}  // namespace pelvane::cli
