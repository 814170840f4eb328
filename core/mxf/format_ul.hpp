// format_ul: the "urn:smpte:ul:" text of the first 16 bytes of a label, as findings show it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pelvane::mxf_checks {

// Fewer than 16 bytes give "(invalid-ul:N-bytes)".
std::string format_ul(std::span<const std::uint8_t> bytes);

}  // namespace pelvane::mxf_checks
