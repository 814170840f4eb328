// Byte counts as short texts; halves round to even because fmt rounds the exact binary value.
#include "core/validation/format_size.hpp"

#include <fmt/format.h>

namespace pelvane::validation {

std::string format_size(std::uint64_t bytes) {
    constexpr std::uint64_t kib = 1024;
    constexpr std::uint64_t mib = kib * 1024;
    constexpr std::uint64_t gib = mib * 1024;
    const auto value = static_cast<double>(bytes);
    if (bytes >= gib) return fmt::format("{:.1f}GB", value / static_cast<double>(gib));
    if (bytes >= mib) return fmt::format("{:.0f}MB", value / static_cast<double>(mib));
    if (bytes >= kib) return fmt::format("{:.0f}KB", value / static_cast<double>(kib));
    return fmt::format("{}B", bytes);
}

}  // namespace pelvane::validation
