// Hand-written matchers for the tag-prefix and prefixed-declaration patterns.
#include "core/cpl/namespace_prefix.hpp"
#include "core/cpl/value_types.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "xml/unicode/properties.hpp"

namespace pelvane::cpl {
namespace {

// Pairs a decoded code point with the number of bytes it took, so scanners can step over it.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// This value lies above 0x10FFFF, so no real code point equals it; is_word and is_space both
// reject it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// One UTF-8 code point at `pos`; a malformed sequence is one byte that matches no class.
Decoded decode_at(std::string_view text, std::size_t pos) {
    // Callers must keep pos below text.size(); the function reads text[pos] without a check.
    const auto b0 = static_cast<std::uint8_t>(text[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Lead bytes C0 and C1 are left out because they could only start overlong forms, and F5 and
    // above would pass U+10FFFF. min rejects overlong encodings: E0 80 80 decodes to 0, which is
    // below 0x800.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {kInvalid, 1};
    }
    // A sequence cut off by the end of the text counts as one invalid byte, so the scan moves on
    // by one and never reads past the end.
    if (pos + length > text.size()) return {kInvalid, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(text[pos + i]);
        // Each continuation byte must have the form 10xxxxxx; its low six bits are appended to cp.
        if ((b & 0xC0) != 0x80) return {kInvalid, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Surrogates are not valid in UTF-8: ED A0 80 decodes to 0xD800 and is rejected here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1};
    return {cp, length};
}

// Symbols that Unicode counts as alphabetic (circled and squared Latin letters).
constexpr std::array<std::pair<char32_t, char32_t>, 4> kAlphabeticSymbols = {{
    {0x24B6, 0x24E9},
    {0x1F130, 0x1F149},
    {0x1F150, 0x1F169},
    {0x1F170, 0x1F189},
}};

// A word character as Unicode regular expressions define it (UTS #18 \w): alphabetic
// characters (letters, letter numbers and the alphabetic symbols), marks, decimal digits,
// connector punctuation and the two join controls.
bool is_word(char32_t c) {
    if (c == kInvalid) return false;
    if (xml::unicode::is_word_char(c)) return true;
    if (xml::unicode::general_category(c) == xml::unicode::GeneralCategory::Nl) return true;
    if (c == 0x200C || c == 0x200D) return true;
    return std::ranges::any_of(kAlphabeticSymbols, [c](const auto& range) {
        return c >= range.first && c <= range.second;
    });
}
bool is_space(char32_t c) {
    return c != kInvalid && xml::unicode::is_white_space(c);
}

// Length of the run of word characters starting at `pos` (0 when there is none).
std::size_t word_run(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size()) {
        // An invalid byte ends the run, so only well-formed word characters are counted.
        const Decoded d = decode_at(text, end);
        if (!is_word(d.code_point)) break;
        end += d.length;
    }
    return end - pos;
}

// Length of "prefix:" when `pos` starts `\w+:\w`, else 0.
std::size_t prefix_length(std::string_view text, std::size_t pos) {
    const std::size_t run = word_run(text, pos);
    const std::size_t colon = pos + run;
    // A zero-length run rules out ":Id", and the size test rules out a colon at the very end, so
    // "ns:" gives 0.
    if (run == 0 || colon + 1 >= text.size() || text[colon] != ':') return 0;
    // Only the first character after the colon is checked. "a:b:c" therefore gives 2 ("a:") and
    // leaves "b:c".
    if (!is_word(decode_at(text, colon + 1).code_point)) return 0;
    return run + 1;
}

// Length of `xmlns:\w+="[^"]*"` at `pos`, else 0.
std::size_t prefixed_declaration_length(std::string_view text, std::size_t pos) {
    constexpr std::string_view kXmlns = "xmlns:";
    // substr clamps at the end of the text, so a short tail just compares unequal.
    if (text.substr(pos, kXmlns.size()) != kXmlns) return 0;
    const std::size_t name_start = pos + kXmlns.size();
    const std::size_t name_end = name_start + word_run(text, name_start);
    // The name must be non-empty and be followed directly by =", so single-quoted values never
    // match.
    if (name_end == name_start || text.substr(name_end, 2) != "=\"") return 0;
    // The value runs to the first closing quote; with no closing quote the declaration is kept as
    // text.
    const std::size_t close = text.find('"', name_end + 2);
    if (close == std::string_view::npos) return 0;
    // The length covers everything from the x of xmlns through the closing quote.
    return close + 1 - pos;
}

std::string strip_tag_prefixes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Text before each < is copied unchanged, together with the < itself.
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) break;
        out.append(text.substr(pos, lt + 1 - pos));
        std::size_t name = lt + 1;
        // An end tag keeps its slash, and the prefix test starts after it.
        if (name < text.size() && text[name] == '/') ++name;
        const std::size_t prefix = prefix_length(text, name);
        out.append(text.substr(lt + 1, name - (lt + 1)));
        // Moving pos past the prefix drops it from the output. For "<<p:a/>": the first < has no
        // prefix after it, the second skips "p:", and the result is "<<a/>".
        pos = name + prefix;
    }
    out.append(text.substr(pos));
    return out;
}

std::string strip_prefixed_declarations(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Decoded d = decode_at(text, pos);
        // Other characters are copied one code point at a time, so a malformed byte passes through
        // unchanged.
        if (!is_space(d.code_point)) {
            out.append(text.substr(pos, d.length));
            pos += d.length;
            continue;
        }
        // The whole white-space run is measured first, so it can be dropped together with a
        // declaration that follows it.
        std::size_t run_end = pos;
        while (run_end < text.size()) {
            const Decoded s = decode_at(text, run_end);
            if (!is_space(s.code_point)) break;
            run_end += s.length;
        }
        const std::size_t declaration = prefixed_declaration_length(text, run_end);
        // The run is kept only when no declaration follows. Either way scanning resumes after
        // both, so each later declaration loses its own leading space.
        if (declaration == 0) out.append(text.substr(pos, run_end - pos));
        pos = run_end + declaration;
    }
    return out;
}

}  // namespace

std::string_view strip_tag_prefix(std::string_view name) {
    // Applies the same \w+:\w test to one bare name, starting at its first byte.
    const std::size_t prefix = prefix_length(name, 0);
    return prefix == 0 ? name : name.substr(prefix);
}

std::string strip_xml_namespaces(std::string_view text) {
    // Tag prefixes are removed first, then the declarations; each pass scans the whole text once.
    return strip_prefixed_declarations(strip_tag_prefixes(text));
}

}  // namespace pelvane::cpl
