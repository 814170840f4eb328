// Base64 decoding with the error texts of the digest checks.
#include "core/assetmap/base64.hpp"

#include <array>

#include <fmt/format.h>

namespace pelvane::assetmap {
namespace {

// Marks bytes outside the alphabet. Real symbol values run from 0 to 63, so 0xFF cannot collide
// with one.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// The table is built at compile time from the 64-symbol alphabet. '=' also maps to kInvalid, so
// padding has to be recognised before any table lookup.
constexpr std::array<std::uint8_t, 256> kDecode = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

// Prints the byte as an unsigned decimal, so '=' shows as 61 and a line feed as 10.
std::string invalid_symbol(std::size_t offset, char byte) {
    return fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(byte), offset);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    const std::size_t remainder = text.size() % 4;
    // A single stray trailing character (a line break, say) is named before anything else.
    if (remainder == 1 && text.back() != kPad &&
        kDecode[static_cast<unsigned char>(text.back())] == kInvalid) {
        // For "AAAA\n" (size 5, remainder 1) the read stops here with offset 4. "AAAAA" passes
        // this check because its last symbol is valid, and it fails later on length.
        return std::unexpected(invalid_symbol(text.size() - 1, text.back()));
    }
    // All quads but the last (which may hold padding) are decoded first.
    std::size_t body = text.size() - remainder;
    // With no remainder, the last full quad is held back for the tail loop. Eight symbols give
    // body 4, four symbols give body 0, and empty text stays at 0.
    if (remainder == 0) body = body >= 4 ? body - 4 : 0;

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    // Body quads may hold no padding, because '=' is invalid in the table. So "AA==AAAA" fails at
    // offset 2.
    for (std::size_t i = 0; i < body; i += 4) {
        std::uint32_t quad = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            auto morsel = kDecode[static_cast<unsigned char>(text[i + j])];
            if (morsel == kInvalid) return std::unexpected(invalid_symbol(i + j, text[i + j]));
            quad = (quad << 6) | morsel;
        }
        // The 24 bits give three bytes, most significant first.
        out.push_back(static_cast<std::uint8_t>(quad >> 16));
        out.push_back(static_cast<std::uint8_t>(quad >> 8));
        out.push_back(static_cast<std::uint8_t>(quad));
    }

    std::array<std::uint8_t, 4> morsels{};
    std::size_t morsel_count = 0;
    std::size_t padding = 0;
    std::size_t first_padding = 0;
    char last_symbol = 0;
    for (std::size_t k = 0; body + k < text.size(); ++k) {
        char c = text[body + k];
        // Padding in either of the first two tail positions is rejected: "A===" fails at offset 1
        // and "====" at offset 0.
        if (c == kPad) {
            if (k < 2) return std::unexpected(invalid_symbol(body + k, c));
            if (padding == 0) first_padding = k;
            ++padding;
            continue;
        }
        // A symbol after padding reports the first '=': "AA=A" fails at offset 2.
        if (padding > 0) return std::unexpected(invalid_symbol(body + first_padding, kPad));
        auto morsel = kDecode[static_cast<unsigned char>(c)];
        if (morsel == kInvalid) return std::unexpected(invalid_symbol(body + k, c));
        last_symbol = c;
        morsels[morsel_count++] = morsel;
    }
    // One symbol carries only 6 bits, less than a byte. Empty input skips this check and falls
    // through to return an empty vector.
    if (!text.empty() && morsel_count < 2) {
        return std::unexpected(fmt::format("Invalid input length: {}", body + morsel_count));
    }
    // Symbols plus padding must fill a whole quad, so "AA" and "AA=" both fail here.
    if ((padding + morsel_count) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 4; ++k) bits = (bits << 6) | (k < morsel_count ? morsels[k] : 0);
    // Two symbols give 1 byte, three give 2 and four give 3.
    const std::size_t bytes = morsel_count * 6 / 8;
    // Bits past the last whole byte must be zero, or the encoding is not canonical.
    const std::uint32_t unused_mask = (1u << (24 - bytes * 8)) - 1;
    // For "/x==", bytes is 1 and the mask covers the low 16 bits. 'x' (49) leaves 0001 inside
    // them, so the error names 120 at offset 1.
    if ((bits & unused_mask) != 0) {
        return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.",
                                           static_cast<unsigned char>(last_symbol),
                                           body + morsel_count - 1));
    }
    // Bytes are taken from the top of the left-aligned 24 bits.
    for (std::size_t k = 0; k < bytes; ++k) {
        out.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * k)));
    }
    return out;
}

}  // namespace pelvane::assetmap
