// Reads a whole file as UTF-8 text, up to a size limit; the error is the operating system's, the
// limit's or the UTF-8 check's text.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace pelvane::cli {

// A file, pipe or device with more than `max_bytes` bytes is refused ("larger than the limit of
// 16 MiB"): a regular file by its size before any byte is read, a stream once it has sent that
// much, so one that never ends is refused too.
std::expected<std::string, std::string> read_text_file(const std::string& path,
                                                       std::size_t max_bytes);

}  // namespace pelvane::cli
