// UTF-8 well-formedness after Unicode 15 table 3-7, one replacement per maximal subpart.
#include "core/validation/path_display.hpp"

#include "xml/utf8.hpp"

#include <cstddef>

namespace pelvane::validation {

std::string lossy_utf8(std::string_view bytes) {
    return xml::utf8::to_lossy(bytes);
}

bool is_valid_utf8(std::string_view bytes) {
    return xml::utf8::find_invalid(bytes) == std::string_view::npos;
}

std::string path_display(const std::filesystem::path& path) {
    return lossy_utf8(path.native());
}

}  // namespace pelvane::validation
