// Fragment scanners. An occurrence of a name is ":" + name followed by a terminator; whether it
// opens or closes an element is read from the last "<" before it.
#include "core/mxf/fragment_scan.hpp"

#include "core/types/text.hpp"

namespace pelvane::mxf_checks {
namespace {

bool is_terminator(char c) {
    // A carriage return is deliberately not one.
    return c == '\t' || c == '\n' || c == ' ' || c == '/' || c == '>';
}

enum class Tag { None, Start, Closing };

// The kind of tag that the last "<" before `at` begins.
Tag tag_before(std::string_view text, std::size_t at) {
    if (at == 0) return Tag::None;
    const std::size_t lt = text.rfind('<', at - 1);
    if (lt == std::string_view::npos) return Tag::None;
    return lt + 1 < text.size() && text[lt + 1] == '/' ? Tag::Closing : Tag::Start;
}

// Next ":" + name at or after `from` that a terminator follows; npos when none.
std::size_t next_occurrence(std::string_view text, std::string_view needle, std::size_t from) {
    while (true) {
        const std::size_t at = text.find(needle, from);
        if (at == std::string_view::npos) return at;
        const std::size_t after = at + needle.size();
        if (after < text.size() && is_terminator(text[after])) return at;
        from = at + 1;
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::size_t count_elements(std::string_view text, std::string_view name) {
    const std::string needle = ":" + std::string(name);
    std::size_t count = 0;
    for (std::size_t at = next_occurrence(text, needle, 0); at != std::string_view::npos;
         at = next_occurrence(text, needle, at + needle.size())) {
        if (tag_before(text, at) == Tag::Start) ++count;
    }
    return count;
}

std::vector<std::string> extract_all_fields(std::string_view text, std::string_view name) {
    const std::string open = ":" + std::string(name);
    const std::string close = open + ">";
    std::vector<std::string> values;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = next_occurrence(text, open, from);
        if (at == std::string_view::npos) break;
        const Tag tag = tag_before(text, at);
        if (tag == Tag::None) break;
        if (tag == Tag::Closing) {
            from = at + close.size();
            continue;
        }
        const std::size_t gt = text.find('>', at);
        if (gt == std::string_view::npos) break;
        const std::size_t content = gt + 1;
        const std::size_t end = text.find(close, content);
        if (end == std::string_view::npos) break;
        // The content runs to the "<" of the closing tag; when the next occurrence is another
        // start tag (the first element was empty), nothing is taken.
        const std::size_t lt = text.rfind('<', end);
        if (tag_before(text, end) == Tag::Closing && lt >= content) {
            values.emplace_back(types::trim(text.substr(content, lt - content)));
        }
        from = end + close.size();
    }
    return values;
}

std::optional<std::string> extract_field(std::string_view text, std::string_view name) {
    auto values = extract_all_fields(text, name);
    if (values.empty()) return std::nullopt;
    return std::move(values.front());
}

std::optional<std::array<std::uint8_t, 16>> parse_ul_bytes(std::string_view text) {
    constexpr std::string_view prefix = "urn:smpte:ul:";
    text = types::trim(text);
    if (!text.starts_with(prefix)) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t digits = 0;
    for (const char c : text.substr(prefix.size())) {
        if (c == '.') continue;
        const int value = hex_value(c);
        if (value < 0 || digits == 32) return std::nullopt;
        bytes[digits / 2] = static_cast<std::uint8_t>(bytes[digits / 2] << 4 | value);
        ++digits;
    }
    if (digits != 32) return std::nullopt;
    return bytes;
}

}  // namespace pelvane::mxf_checks
