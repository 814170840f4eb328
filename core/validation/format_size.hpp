// Short byte-count text ("512B", "2KB", "14MB", "1.5GB", units of 1024) for the digest result
// lines and the progress display.
#pragma once

#include <cstdint>
#include <string>

namespace pelvane::validation {

std::string format_size(std::uint64_t bytes);

}  // namespace pelvane::validation
