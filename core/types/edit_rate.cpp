// Edit-rate text: exactly two white-space separated unsigned 32-bit numbers.
#include "core/types/edit_rate.hpp"

#include <string>

#include "core/types/text.hpp"

namespace pelvane::types {

// The digits are summed in 64 bits and checked after each one, so 4294967295 passes while
// 4294967296 fails at its last digit. A lone "+" leaves the text empty and is rejected, and "-"
// fails as a non-digit.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::expected<EditRate, ImfTypeError> EditRate::parse(std::string_view text) {
    // Errors carry the whole input, not just the piece that failed.
    const auto fail = [&] {
        return std::unexpected(ImfTypeError::invalid_edit_rate(std::string(text)));
    };
    const auto pieces = split_white_space(text);
    if (pieces.size() != 2) return fail();
    const auto numerator = parse_u32(pieces[0]);
    const auto denominator = parse_u32(pieces[1]);
    // A numerator of zero is accepted.
    if (!numerator || !denominator || *denominator == 0) return fail();
    return EditRate{*numerator, *denominator};
}

std::expected<EditRate, ImfTypeError> parse_edit_rate(std::string_view text) {
    return EditRate::parse(text);
}

}  // namespace pelvane::types
