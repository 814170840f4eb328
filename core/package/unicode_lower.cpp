// Table-driven lower-casing; the table is generated from the Unicode Character Database.
#include "core/package/unicode_lower.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace pelvane::package {
namespace {

struct LowerMapping {
    char32_t code;
    std::array<char32_t, 3> lower;
};

constexpr LowerMapping kLowerMappings[] = {
#include "core/package/unicode_lower_table.inc"
};

static_assert(std::is_sorted(std::begin(kLowerMappings), std::end(kLowerMappings),
                             [](const LowerMapping& a, const LowerMapping& b) {
                                 return a.code < b.code;
                             }));

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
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

// Decodes one well-formed UTF-8 sequence at `pos`; returns its length, or 0 when ill-formed.
std::size_t decode_utf8(std::string_view s, std::size_t pos, char32_t& out) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t b0 = byte(pos);
    std::size_t len = b0 < 0x80                 ? 1
                      : b0 >= 0xC2 && b0 < 0xE0 ? 2
                      : b0 >= 0xE0 && b0 < 0xF0 ? 3
                      : b0 >= 0xF0 && b0 < 0xF5 ? 4
                                                : 0;
    if (len == 0 || pos + len > s.size()) return 0;
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return len;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = 0;
        std::size_t len = decode_utf8(text, pos, c);
        if (len == 0) {
            out += text[pos++];
            continue;
        }
        pos += len;
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            continue;
        }
        auto it = std::lower_bound(std::begin(kLowerMappings), std::end(kLowerMappings), c,
                                   [](const LowerMapping& m, char32_t v) { return m.code < v; });
        if (it == std::end(kLowerMappings) || it->code != c) {
            append_utf8(out, c);
            continue;
        }
        for (char32_t l : it->lower) {
            if (l == 0) break;
            append_utf8(out, l);
        }
    }
    return out;
}

}  // namespace pelvane::package
