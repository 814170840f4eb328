// Table-driven lower-casing, with the final-sigma rule; the tables are generated from the Unicode
// Character Database.
#include "core/package/unicode_lower.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "xml/utf8.hpp"

namespace pelvane::package {
namespace {

// One table row: a code point and its full lower-case mapping of up to three code points; unused
// slots are zero, and the copy loop in to_lower_full stops at the first zero.
struct LowerMapping {
    char32_t code;
    std::array<char32_t, 3> lower;
};

// to_lower_full finds rows with std::lower_bound, so the rows must stay sorted by code. The
// static_assert below checks this at compile time.
constexpr LowerMapping kLowerMappings[] = {
#include "core/package/unicode_lower_table.inc"
};

static_assert(std::is_sorted(std::begin(kLowerMappings), std::end(kLowerMappings),
                             [](const LowerMapping& a, const LowerMapping& b) {
                                 return a.code < b.code;
                             }));

// An inclusive range [first, last]. kCased and kCaseIgnorable come from the included file.
// in_ranges needs them sorted by first and not overlapping.
struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "core/package/unicode_case_ranges.inc"

// upper_bound finds the first range that starts after c, so only the range before it can hold c.
// Example: with {0x41,0x5A} and {0x61,0x7A}, c = 0x60 lands before the second range; the first
// ends at 0x5A, so the result is false.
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

// Checks every code point below 0x80 against the tables. Compilation fails if the ASCII fast path
// in to_lower_full ever disagrees with the generated data.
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

// True when a cased letter follows `pos`, with only case-ignorable code points between.
bool cased_letter_follows(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        char32_t c = 0;
        std::size_t len = xml::utf8::decode_checked(text, pos, c);
        // An ill-formed byte ends the scan and counts as "no cased letter". The end of the text
        // does the same.
        if (len == 0) return false;
        if (!is_case_ignorable(c)) return is_cased(c);
        pos += len;
    }
    return false;
}

}  // namespace

// Decodes one code point per step and keeps after_cased as the left-hand context for the final
// sigma. The right-hand context comes from cased_letter_follows, which looks ahead from the
// current position.
std::string to_lower_full(std::string_view text) {
    std::string out;
    // The result is often the same length as the input. Multi-code-point mappings such as U+0130
    // can make it longer.
    out.reserve(text.size());
    // Whether the last code point that is not case-ignorable was cased: the left half of the
    // final-sigma context.
    bool after_cased = false;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = 0;
        std::size_t len = xml::utf8::decode_checked(text, pos, c);
        // A byte that does not decode is copied alone and clears after_cased. So in "Α\xFFΣ" the
        // sigma is not final.
        if (len == 0) {
            out += text[pos++];
            after_cased = false;
            continue;
        }
        pos += len;
        // ASCII fast path: 'A'..'Z' map to 'a'..'z' by adding 32. ascii_shortcut_agrees guarantees
        // these classes match the tables.
        if (c < 0x80) {
            const char ascii = static_cast<char>(c);
            out += ascii >= 'A' && ascii <= 'Z' ? static_cast<char>(ascii + 32) : ascii;
            if (!ascii_is_case_ignorable(ascii)) after_cased = ascii_is_cased(ascii);
            continue;
        }
        // The left context is read before c updates it. Sigma is itself cased, so updating first
        // would make a lone "Σ" look preceded by a cased letter.
        const bool preceded_by_cased = after_cased;
        if (!is_case_ignorable(c)) after_cased = is_cased(c);
        // Example "ΑΣΣ": the first Σ follows Α but a cased Σ follows it, so it becomes σ. The
        // second has nothing after it, so it becomes ς.
        if (c == kCapitalSigma) {
            const bool final = preceded_by_cased && !cased_letter_follows(text, pos);
            xml::utf8::append(out, final ? kFinalSigma : kSmallSigma);
            continue;
        }
        auto it = std::lower_bound(std::begin(kLowerMappings), std::end(kLowerMappings), c,
                                   [](const LowerMapping& m, char32_t v) { return m.code < v; });
        // A code point with no row is copied unchanged. Examples are ß, CJK and anything already
        // lower case.
        if (it == std::end(kLowerMappings) || it->code != c) {
            xml::utf8::append(out, c);
            continue;
        }
        for (char32_t l : it->lower) {
            if (l == 0) break;
            xml::utf8::append(out, l);
        }
    }
    return out;
}

}  // namespace pelvane::package
