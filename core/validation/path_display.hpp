// Display text of file paths and names: invalid UTF-8 becomes U+FFFD, as users see it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelvane::validation {

// Each maximal ill-formed subsequence (Unicode 15, 3.9) is replaced by one U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
std::string path_display(const std::filesystem::path& path);

}  // namespace pelvane::validation
