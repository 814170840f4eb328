// UTF-8 validation and decoding.
#include "xml/utf8.hpp"

#include "xml/simd.hpp"

namespace pelvane::xml::utf8 {

namespace {

// Length of the valid sequence at i, or 0 when the bytes at i are not one.
std::size_t valid_sequence(const unsigned char* s, std::size_t i, std::size_t n) {
    unsigned char b = s[i];
    if (b < 0x80) return 1;
    // cont checks the bound first, so a sequence cut off by the end of the text is invalid rather
    // than read past n.
    auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form. Stray
    // continuation bytes and leads of 0xF5 and above fall through to the final return 0.
    if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        // E0 80 AF would decode to a value below 0x800, so E0 needs a second byte of at least A0.
        if (b == 0xE0 && s[i + 1] < 0xA0) return 0;   // overlong
        if (b == 0xED && s[i + 1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (b == 0xF0 && s[i + 1] < 0x90) return 0;   // overlong
        if (b == 0xF4 && s[i + 1] >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::size_t find_invalid(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs are skipped in blocks, and only a non-ASCII byte goes through valid_sequence.
        // The returned offset is that sequence's lead byte.
        i = simd::skip_ascii(text, i);
        if (i >= n) break;
        std::size_t len = valid_sequence(s, i, n);
        if (len == 0) return i;
        i += len;
    }
    return std::string_view::npos;
}

int sequence_or_subpart(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return 1;
    int need = 0;
    // lo and hi bound only the first continuation byte; later ones take the plain 0x80 to 0xBF
    // range.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        const std::size_t at = i + static_cast<std::size_t>(k);
        // Returning -k covers the lead and the k - 1 continuation bytes accepted so far. For ED A0
        // 80, A0 is above hi, so -1 replaces ED alone, and A0 and 80 then get one U+FFFD each.
        if (at >= text.size()) return -k;
        const auto b = static_cast<unsigned char>(text[at]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return -k;
    }
    return need + 1;
}

std::string to_lossy(std::string_view text) {
    std::string out;
    // Only a starting size: each replaced byte or subpart becomes three bytes, so the result can
    // be longer than the input.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const int len = sequence_or_subpart(text, i);
        if (len < 0) {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-len);
        } else {
            out.append(text.substr(i, static_cast<std::size_t>(len)));
            i += static_cast<std::size_t>(len);
        }
    }
    return out;
}

// Unlike to_lossy, this gives one U+FFFD per skipped byte: a text ending in E2 82 gives two here
// and one there.
char32_t decode_lossy(std::string_view text, std::size_t& i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t len = valid_sequence(s, i, text.size());
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    return decode(text, i);
}

std::size_t decode_checked_multibyte(std::string_view text, std::size_t i, char32_t& c) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t len = valid_sequence(s, i, text.size());
    // c is written only for a valid sequence, so on a return of 0 it keeps whatever the caller
    // had.
    if (len != 0) c = decode(text, i);
    return len;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For U+00E9: 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace pelvane::xml::utf8
