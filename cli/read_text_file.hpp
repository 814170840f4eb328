// Reads a whole file as UTF-8 text; the error is the operating system's or the UTF-8 check's text.
#pragma once

#include <expected>
#include <string>

namespace pelvane::cli {

std::expected<std::string, std::string> read_text_file(const std::string& path);

}  // namespace pelvane::cli
