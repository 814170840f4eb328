// Ul: a 16-byte SMPTE Universal Label, compared whole or through a byte mask, with its
// "urn:smpte:ul:" text form. Read one with Ul::from_urn; build constants as Ul{{0x06, 0x0e, ...}}.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelvane::mxf {

struct UlParseError {
    enum class Kind : std::uint8_t { InvalidPrefix, WrongLength, InvalidHexDigit };
    Kind kind = Kind::InvalidPrefix;
    std::size_t value =
        0;  // the hex byte count (WrongLength) or the byte position (InvalidHexDigit)

    std::string message() const;
    friend bool operator==(const UlParseError&, const UlParseError&) = default;
};

struct Ul {
    std::array<std::uint8_t, 16> bytes{};

    // Masks for equals_with_mask: every byte, or every byte but the register version byte 7.
    static constexpr std::uint16_t kAllBytes = 0xFFFF;
    static constexpr std::uint16_t kIgnoreVersion = 0xFEFF;

    static Ul from_bytes(std::span<const std::uint8_t, 16> data);
    // "urn:smpte:ul:" then 32 hex digits in either case; dots anywhere after the prefix are
    // ignored.
    static std::expected<Ul, UlParseError> from_urn(std::string_view text);

    // Bit (15 - i) of the mask selects byte i; unselected bytes are ignored.
    static constexpr bool equals_with_mask(const Ul& a, const Ul& b, std::uint16_t mask) {
        for (std::size_t i = 0; i < 16; ++i) {
            if ((mask & (0x8000u >> i)) != 0 && a.bytes[i] != b.bytes[i]) return false;
        }
        return true;
    }
    constexpr bool matches(const Ul& other, std::uint16_t mask) const {
        return equals_with_mask(*this, other, mask);
    }

    // "urn:smpte:ul:060e2b34.02050101.0d010201.01050100"
    std::string to_string() const;
    // The same without the prefix: "060e2b34.02050101.0d010201.01050100".
    std::string to_dotted_hex() const;

    friend constexpr auto operator<=>(const Ul&, const Ul&) = default;
};

// The value of one hexadecimal digit of either case, or nothing.
constexpr std::optional<std::uint8_t> hex_nibble(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

std::string to_string(const Ul& ul);

}  // namespace pelvane::mxf

template <>
struct std::hash<pelvane::mxf::Ul> {
    std::size_t operator()(const pelvane::mxf::Ul& ul) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : ul.bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
