// UTF-8 scanning for white space; malformed bytes count as ordinary characters.
#include "core/cpl/types/text.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelvane::cpl {
namespace {

// The set that is_unicode_white_space accepts, searched linearly, so entry order does not matter.
// U+FFFD is not among them, which decode_at relies on.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Decodes one code point at `pos`; an invalid sequence yields U+FFFD of length 1, which is never
// white space, so malformed input is never trimmed away by accident.
Decoded decode_at(std::string_view text, std::size_t pos) {
    const auto b0 = static_cast<std::uint8_t>(text[pos]);
    // Bytes below 0x80 are complete one-byte code points.
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    // The lead byte fixes the length and keeps only its payload bits. 0x80 to 0xC1 and 0xF5 to
    // 0xFF are never accepted as leads, so two-byte overlongs are excluded here.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    // A sequence cut off by the end of text is invalid, which also keeps the continuation reads in
    // range.
    if (pos + length > text.size()) return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    // E0 80 80 decodes to 0 with length 3 and is rejected as overlong. Surrogates and F4 leads
    // that decode above 0x10FFFF are rejected too.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) return {0xFFFD, 1};
    return {cp, length};
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
    for (char32_t w : kWhiteSpace) {
        if (w == c) return true;
    }
    return false;
}

// begin starts at size as a not-found mark. It takes the offset of the first non-white code point,
// and end moves past every non-white one. Example: "  ab " gives begin 2 and end 4, so "ab". Empty
// or all-white input yields an empty view at the end of text.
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

// Pieces are views into text, cut at runs of white code points, so leading, trailing or repeated
// white space makes no empty piece: " a  b" gives "a" and "b".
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
    // Closes the last piece when text ends without white space.
    if (in_piece) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace pelvane::cpl
