// Label text for findings.
#include "core/mxf/format_ul.hpp"

#include <fmt/format.h>

#include "mxf/ul.hpp"

namespace pelvane::mxf_checks {

std::string format_ul(std::span<const std::uint8_t> bytes) {
    // A label shorter than 16 bytes is shown by its length instead of being read past its end.
    if (bytes.size() < 16) return fmt::format("(invalid-ul:{}-bytes)", bytes.size());
    return mxf::Ul::from_bytes(bytes.first<16>()).to_string();
}

}  // namespace pelvane::mxf_checks
