// Fixed ANSI SGR colouring of report texts; with colour off the text comes back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace pelvane::cli {

std::string ansi(int code, std::string_view text, bool enabled);

inline std::string c_green(std::string_view text, bool enabled) {
    return ansi(32, text, enabled);
}
inline std::string c_yellow(std::string_view text, bool enabled) {
    return ansi(33, text, enabled);
}
inline std::string c_dim(std::string_view text, bool enabled) {
    return ansi(2, text, enabled);
}
inline std::string c_bold(std::string_view text, bool enabled) {
    return ansi(1, text, enabled);
}
inline std::string c_cyan(std::string_view text, bool enabled) {
    return ansi(36, text, enabled);
}
inline std::string c_red(std::string_view text, bool enabled) {
    return ansi(31, text, enabled);
}

}  // namespace pelvane::cli
