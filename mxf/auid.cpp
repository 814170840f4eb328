// AUID forms and texts, with a small RFC 4122 text reader of its own (this library knows
// nothing of the IMF value types).
#include "mxf/auid.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "xml/quote.hpp"

namespace pelvane::mxf {
namespace {

constexpr std::string_view kUlPrefix = "urn:smpte:ul:";
constexpr std::string_view kUuidPrefix = "urn:uuid:";
// Lower-case hex digits, indexed by nibble value (0 to 15) in to_string.
constexpr std::string_view kDigits = "0123456789abcdef";

// The first `count` characters (code points, not bytes) of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
    // Counts code points by stepping past the UTF-8 continuation bytes (10xxxxxx). For "é…" with
    // count 1, `end` moves past C3 and then past A9, so the cut never splits a character.
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

// RFC 4122 texts: 32 digits, the hyphenated 8-4-4-4-12 form, that form in braces or after
// "urn:uuid:".
std::expected<std::array<std::uint8_t, 16>, std::string> parse_uuid_text(std::string_view text) {
    // At most one wrapping is removed: the "urn:uuid:" prefix, or else a pair of braces.
    std::string_view body = text;
    if (body.starts_with(kUuidPrefix)) {
        body.remove_prefix(kUuidPrefix.size());
    } else if (body.size() >= 2 && body.front() == '{' && body.back() == '}') {
        body = body.substr(1, body.size() - 2);
    }
    std::array<std::uint8_t, 16> out{};
    // With no hyphen the body must be exactly 32 characters. Whether they are hex digits is
    // checked afterwards.
    if (body.find('-') == std::string_view::npos) {
        if (body.size() != 32) {
            return std::unexpected(fmt::format(
                "invalid length: expected length 32 for simple format, found {}", body.size()));
        }
    } else {
        constexpr std::array<std::size_t, 5> kGroups = {8, 4, 4, 4, 12};
        // The number of groups is one more than the number of hyphens, so "8-4-4-4-12" with its 4
        // hyphens gives 5.
        std::size_t groups =
            1 + static_cast<std::size_t>(std::count(body.begin(), body.end(), '-'));
        if (groups != 5) {
            return std::unexpected(
                fmt::format("invalid group count: expected 5, found {}", groups));
        }
        std::size_t start = 0;
        for (std::size_t g = 0; g < 5; ++g) {
            // The last group runs to the end of the body. With exactly 4 hyphens, find() always
            // succeeds for groups 0 to 3.
            const std::size_t end = g == 4 ? body.size() : body.find('-', start);
            if (end - start != kGroups[g]) {
                return std::unexpected(
                    fmt::format("invalid group length in group {}: expected {}, found {}", g,
                                kGroups[g], end - start));
            }
            start = end + 1;
        }
    }
    std::size_t byte = 0;
    bool high = true;
    // Hyphens are skipped, and each pair of digits fills one byte, high nibble first. Both
    // accepted forms hold 32 digits, so `byte` ends at 16. The position in the error is 1-based
    // and counted in the body after any prefix or braces were removed.
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '-') continue;
        const auto nibble = hex_nibble(body[i]);
        if (!nibble) {
            return std::unexpected(fmt::format(
                "invalid character: expected an optional prefix of `urn:uuid:` followed by "
                "[0-9a-fA-F-], found `{}` at {}",
                body[i], i + 1));
        }
        if (high) {
            out[byte] = static_cast<std::uint8_t>(*nibble << 4);
        } else {
            out[byte++] |= *nibble;
        }
        high = !high;
    }
    return out;
}

}  // namespace

// The visitor gives one message per error kind. Rejected URN text is quoted with control
// characters escaped.
std::string AuidParseError::message() const {
    struct Visitor {
        std::string operator()(const InvalidUrn& e) const {
            return "invalid AUID URN — expected 'urn:smpte:ul:' or 'urn:uuid:' prefix, got: " +
                   xml::debug_quote(e.text, xml::QuoteEscapes::Controls);
        }
        std::string operator()(const Ul& e) const { return "UL parse error: " + e.error.message(); }
        std::string operator()(const Uuid& e) const { return "UUID parse error: " + e.text; }
    };
    return std::visit(Visitor{}, value);
}

// With the top bit of byte 0 clear, the key is kept as a UL. A set bit marks a UUID stored halves
// first, because the RFC 4122 variant sets the top bit of UUID byte 8. Stored bytes 8–15 therefore
// become bytes 0–7.
Auid Auid::from_bytes(std::span<const std::uint8_t, 16> data) {
    Auid auid;
    if ((data[0] & 0x80) == 0) {
        std::copy(data.begin(), data.end(), auid.bytes.begin());
        return auid;
    }
    auid.form = AuidForm::Uuid;
    std::copy(data.begin() + 8, data.end(), auid.bytes.begin());
    std::copy(data.begin(), data.begin() + 8, auid.bytes.begin() + 8);
    return auid;
}

// The bytes are taken as already in RFC 4122 order, so no halves are exchanged.
Auid Auid::from_uuid_bytes(std::span<const std::uint8_t, 16> data) {
    Auid auid;
    auid.form = AuidForm::Uuid;
    std::copy(data.begin(), data.end(), auid.bytes.begin());
    return auid;
}

// The prefix chooses the reader. UL text goes whole to Ul::from_urn, while UUID text goes to
// parse_uuid_text without its prefix. Any other text is rejected, keeping only its first 32 code
// points for the message.
std::expected<Auid, AuidParseError> Auid::from_urn(std::string_view text) {
    if (text.starts_with(kUlPrefix)) {
        auto ul = mxf::Ul::from_urn(text);
        if (!ul) return std::unexpected(AuidParseError{AuidParseError::Ul{ul.error()}});
        return from_ul(*ul);
    }
    if (text.starts_with(kUuidPrefix)) {
        auto uuid = parse_uuid_text(text.substr(kUuidPrefix.size()));
        if (!uuid) return std::unexpected(AuidParseError{AuidParseError::Uuid{uuid.error()}});
        return Auid{AuidForm::Uuid, *uuid};
    }
    return std::unexpected(
        AuidParseError{AuidParseError::InvalidUrn{std::string(first_characters(text, 32))}});
}

// Hyphens go before bytes 4, 6, 8 and 10, giving 8-4-4-4-12. Bytes 00 to 0f print as
// "urn:uuid:00010203-0405-0607-0809-0a0b0c0d0e0f", 45 characters, which matches the reserve.
std::string Auid::to_string() const {
    if (is_ul()) return as_ul().to_string();
    std::string out(kUuidPrefix);
    out.reserve(kUuidPrefix.size() + 36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

// Forwards to the member, so a free to_string can be called on an Auid.
std::string to_string(const Auid& auid) {
    return auid.to_string();
}

}  // namespace pelvane::mxf
