// The few operations on labels that the metadictionary and the RegXML writer use, in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace pelvane::mxf {

// Stand-in until the shared label types land.
struct Auid {
    std::uint8_t form = 0;  // 0 UL, 1 UUID
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const Auid&, const Auid&) = default;
};

}  // namespace pelvane::mxf

template <>
struct std::hash<pelvane::mxf::Auid> {
    std::size_t operator()(const pelvane::mxf::Auid& a) const noexcept {
        std::uint64_t h = a.form;
        for (auto b : a.bytes) h = h * 1099511628211ull ^ b;
        return h;
    }
};

namespace pelvane::mxf::regxml {

using Bytes = std::span<const std::uint8_t>;

inline Auid ul_auid(const std::array<std::uint8_t, 16>& b) {
    return Auid{0, b};
}

// The Auid of 16 key or value bytes: top bit of byte 0 set means a UUID stored half-swapped.
inline Auid auid_of_bytes(Bytes b) {
    Auid a;
    if (b[0] & 0x80) {
        a.form = 1;
        std::memcpy(a.bytes.data(), b.data() + 8, 8);
        std::memcpy(a.bytes.data() + 8, b.data(), 8);
    } else {
        std::memcpy(a.bytes.data(), b.data(), 16);
    }
    return a;
}

inline bool is_ul(const Auid& a) {
    return a.form == 0;
}
inline const std::array<std::uint8_t, 16>& bytes_of(const Auid& a) {
    return a.bytes;
}

inline std::string auid_text(const Auid& a) {
    const auto& b = a.bytes;
    if (a.form == 1)
        return fmt::format(
            "urn:uuid:{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
            "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
            b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
            b[14], b[15]);
    return fmt::format(
        "urn:smpte:ul:{:02x}{:02x}{:02x}{:02x}.{:02x}{:02x}{:02x}{:02x}.{:02x}{:02x}{:02x}{:02x}."
        "{:02x}{:02x}{:02x}{:02x}",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
        b[14], b[15]);
}

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An "urn:smpte:ul:" text (the only form the registers use); the error is the parse message.
inline std::expected<Auid, std::string> auid_from_urn(std::string_view text) {
    constexpr std::string_view prefix = "urn:smpte:ul:";
    if (!text.starts_with(prefix)) return std::unexpected(std::string("invalid AUID URN"));
    std::string digits;
    for (char c : text.substr(prefix.size()))
        if (c != '.') digits += c;
    if (digits.size() != 32)
        return std::unexpected(
            fmt::format("UL parse error: wrong number of hex bytes: expected "
                        "16, got {}",
                        digits.size() / 2));
    Auid a;
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = hex_digit(digits[2 * i]), lo = hex_digit(digits[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::unexpected(
                fmt::format("UL parse error: invalid hex digit at byte position {}", i));
        a.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return a;
}

}  // namespace pelvane::mxf::regxml
