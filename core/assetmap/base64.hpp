// Strict RFC 4648 Base64 (standard alphabet, canonical "=" padding, zero trailing bits).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace pelvane::assetmap {

// Fails with "Invalid symbol {}, offset {}.", "Invalid input length: {}",
// "Invalid last symbol {}, offset {}." or "Invalid padding" (byte values in decimal).
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace pelvane::assetmap
