// Full Unicode lower-casing of UTF-8 text, for case-insensitive file-name matching.
#pragma once

#include <string>
#include <string_view>

namespace pelvane::package {

// Maps every code point through the full default lower-case mapping (U+0130 becomes "i\u0307";
// a capital sigma that ends a word becomes the final sigma).
// Bytes that are not valid UTF-8 are kept as they are.
std::string to_lower_full(std::string_view text);

}  // namespace pelvane::package
