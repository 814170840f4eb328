// Unicode white-space trimming and splitting of UTF-8 text, shared by the value parsers.
#pragma once

#include <string_view>
#include <vector>

namespace pelvane::types {

// Unicode White_Space property (25 code points).
bool is_unicode_white_space(char32_t c);

// Removes leading and trailing Unicode white space. Bytes that are not valid UTF-8 are kept.
std::string_view trim(std::string_view text);

// Splits at runs of Unicode white space, dropping empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace pelvane::types
