// UTF-8 validation and lossy conversion for listed names and object contents.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/storage/storage.hpp"
#include "xml/utf8.hpp"

namespace pelvane::storage {

bool is_valid_utf8(std::string_view bytes) {
    return xml::utf8::find_invalid(bytes) == std::string_view::npos;
}

std::string to_utf8_lossy(std::string_view bytes) {
    return xml::utf8::to_lossy(bytes);
}

}  // namespace pelvane::storage
