// Text forms of SMPTE labels.
#include "mxf/ul.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace pelvane::mxf {
namespace {

constexpr std::string_view kPrefix = "urn:smpte:ul:";
constexpr std::string_view kDigits = "0123456789abcdef";

// Dots go before bytes 4, 8 and 12, giving four groups of eight lower-case digits: 32 digits and 3
// dots, the 35 the callers reserve.
void append_groups(std::string& out, const Ul& ul) {
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 8 || i == 12) out += '.';
        out += kDigits[ul.bytes[i] >> 4];
        out += kDigits[ul.bytes[i] & 0x0F];
    }
}

}  // namespace

std::string UlParseError::message() const {
    switch (kind) {
        case Kind::InvalidPrefix:
            return "invalid URN prefix, expected 'urn:smpte:ul:'";
        case Kind::WrongLength:
            return fmt::format("wrong number of hex bytes: expected 16, got {}", value);
        case Kind::InvalidHexDigit:
            return fmt::format("invalid hex digit at byte position {}", value);
    }
    // Reached only with a kind outside the three enumerators.
    return {};
}

Ul Ul::from_bytes(std::span<const std::uint8_t, 16> data) {
    Ul ul;
    std::copy(data.begin(), data.end(), ul.bytes.begin());
    return ul;
}

std::expected<Ul, UlParseError> Ul::from_urn(std::string_view text) {
    // The prefix comparison is case-sensitive. The error returned is the default one,
    // InvalidPrefix with value 0.
    if (!text.starts_with(kPrefix)) return std::unexpected(UlParseError{});
    std::string digits;
    digits.reserve(32);
    // Every dot after the prefix is dropped, so dots may lead, trail or repeat.
    for (char c : text.substr(kPrefix.size())) {
        if (c != '.') digits += c;
    }
    // The length is checked on the dot-free text before any digit is read: 33 digits report 33 / 2
    // = 16 bytes, and 8 digits report 4.
    if (digits.size() != 32) {
        return std::unexpected(UlParseError{UlParseError::Kind::WrongLength, digits.size() / 2});
    }
    Ul ul;
    for (std::size_t i = 0; i < 16; ++i) {
        const auto high = hex_nibble(digits[2 * i]);
        const auto low = hex_nibble(digits[2 * i + 1]);
        if (!high || !low) {
            // The position reported is the byte index, so a bad digit in the third byte reports 2.
            return std::unexpected(UlParseError{UlParseError::Kind::InvalidHexDigit, i});
        }
        ul.bytes[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return ul;
}

std::string Ul::to_string() const {
    std::string out(kPrefix);
    out.reserve(kPrefix.size() + 35);
    append_groups(out, *this);
    return out;
}

std::string Ul::to_dotted_hex() const {
    std::string out;
    out.reserve(35);
    append_groups(out, *this);
    return out;
}

std::string to_string(const Ul& ul) {
    return ul.to_string();
}

}  // namespace pelvane::mxf
