// Table-driven lower-casing, with the final-sigma rule; the tables are generated from the Unicode
// Character Database.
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

struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "core/package/unicode_case_ranges.inc"

template <std::size_t N>
constexpr bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                               [](char32_t v, const CodeRange& r) { return v < r.first; });
    return it != std::begin(ranges) && c <= std::prev(it)->last;
}

constexpr bool is_cased(char32_t c) {
    return in_ranges(kCased, c);
}
constexpr bool is_case_ignorable(char32_t c) {
    return in_ranges(kCaseIgnorable, c);
}

// The ASCII shortcut of the loop below: letters are cased, these five are case-ignorable.
constexpr bool ascii_is_cased(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool ascii_is_case_ignorable(char c) {
    return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
}

constexpr bool ascii_shortcut_agrees() {
    for (char32_t c = 0; c < 0x80; ++c) {
        if (ascii_is_cased(static_cast<char>(c)) != is_cased(c)) return false;
        if (ascii_is_case_ignorable(static_cast<char>(c)) != is_case_ignorable(c)) return false;
    }
    return true;
}
static_assert(ascii_shortcut_agrees());

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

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

// True when a cased letter follows `pos`, with only case-ignorable code points between.
bool cased_letter_follows(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        char32_t c = 0;
        std::size_t len = decode_utf8(text, pos, c);
        if (len == 0) return false;
        if (!is_case_ignorable(c)) return is_cased(c);
        pos += len;
    }
    return false;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Whether the last code point that is not case-ignorable was cased: the left half of the
    // final-sigma context.
    bool after_cased = false;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = 0;
        std::size_t len = decode_utf8(text, pos, c);
        if (len == 0) {
            out += text[pos++];
            after_cased = false;
            continue;
        }
        pos += len;
        if (c < 0x80) {
            const char ascii = static_cast<char>(c);
            out += ascii >= 'A' && ascii <= 'Z' ? static_cast<char>(ascii + 32) : ascii;
            if (!ascii_is_case_ignorable(ascii)) after_cased = ascii_is_cased(ascii);
            continue;
        }
        const bool preceded_by_cased = after_cased;
        if (!is_case_ignorable(c)) after_cased = is_cased(c);
        if (c == kCapitalSigma) {
            const bool final = preceded_by_cased && !cased_letter_follows(text, pos);
            append_utf8(out, final ? kFinalSigma : kSmallSigma);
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
