// UTF-8 scanning for white space; malformed bytes count as ordinary characters.
#include "core/types/text.hpp"

#include <cstddef>

#include "xml/unicode/properties.hpp"
#include "xml/utf8.hpp"

namespace pelvane::types {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// An invalid sequence reads as U+FFFD of length 1, which is never white space, so malformed
// input is never trimmed away by accident.
Decoded decode_at(std::string_view text, std::size_t pos) {
    std::size_t next = pos;
    const char32_t c = xml::utf8::decode_lossy(text, next);
    return {c, next - pos};
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
    return xml::unicode::is_white_space(c);
}

std::string_view trim(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        if (!is_unicode_white_space(d.code_point)) {
            if (begin == text.size()) begin = pos;
            end = pos + d.length;
        }
        pos += d.length;
    }
    if (begin >= end) return text.substr(text.size());
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    bool in_piece = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        const bool white = is_unicode_white_space(d.code_point);
        if (white && in_piece) {
            pieces.push_back(text.substr(start, pos - start));
            in_piece = false;
        } else if (!white && !in_piece) {
            start = pos;
            in_piece = true;
        }
        pos += d.length;
    }
    if (in_piece) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace pelvane::types
