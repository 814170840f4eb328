// UTF-8 helpers: validation of whole texts (SSE2 ASCII fast path), decoding of valid text and of
// text whose ill-formed bytes pass through unchanged, and encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelvane::xml::utf8 {

// Offset of the first byte that does not begin a well-formed UTF-8 sequence (overlongs,
// surrogates and values above U+10FFFF are invalid), or npos when the whole text is valid.
std::size_t find_invalid(std::string_view text);

// Decodes the character at i of valid UTF-8 text and moves i past it.
inline char32_t decode(std::string_view text, std::size_t& i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    unsigned char b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    if (b < 0xE0) {
        char32_t c = (char32_t(b & 0x1F) << 6) | (s[i + 1] & 0x3F);
        i += 2;
        return c;
    }
    if (b < 0xF0) {
        char32_t c =
            (char32_t(b & 0x0F) << 12) | (char32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        i += 3;
        return c;
    }
    char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(s[i + 1] & 0x3F) << 12) |
                 (char32_t(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    i += 4;
    return c;
}

// Length of the well-formed sequence at i; when the bytes at i are ill-formed, minus the length
// of their maximal subpart (at least 1), the unit that gets one U+FFFD (Unicode 15, 3.9).
int sequence_or_subpart(std::string_view text, std::size_t i);

// The text with each maximal ill-formed subpart replaced by U+FFFD.
std::string to_lossy(std::string_view text);

// Decodes text that may be invalid: a bad sequence yields U+FFFD and one byte is skipped.
char32_t decode_lossy(std::string_view text, std::size_t& i);

// The same as decode_checked for a sequence that does not begin with an ASCII byte.
std::size_t decode_checked_multibyte(std::string_view text, std::size_t i, char32_t& c);

// Decodes the well-formed sequence at i into c and returns its length; returns 0 and leaves c
// as it is when the bytes at i are ill-formed, for a caller that passes them through unchanged.
// ASCII is decoded inline.
inline std::size_t decode_checked(std::string_view text, std::size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    return decode_checked_multibyte(text, i, c);
}

// Length in bytes of the sequence that a lead byte starts (1 for anything but a lead byte).
inline std::size_t sequence_length(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

void append(std::string& out, char32_t c);

}  // namespace pelvane::xml::utf8
