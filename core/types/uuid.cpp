// UUID text forms of RFC 4122: simple, hyphenated, braced and URN.
#include "core/types/uuid.hpp"

namespace pelvane::types {
namespace {

// Compared ASCII case-insensitively through starts_with_urn_prefix.
constexpr std::string_view kUrnPrefix = "urn:uuid:";

// URN scheme and namespace identifiers are case-insensitive (RFC 8141), so "URN:UUID:" counts.
bool starts_with_urn_prefix(std::string_view text) {
    // Texts shorter than the prefix fail before any indexing.
    if (text.size() < kUrnPrefix.size()) return false;
    for (std::size_t i = 0; i < kUrnPrefix.size(); ++i) {
        char c = text[i];
        // Only ASCII A to Z are folded, which is enough because the prefix is all lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kUrnPrefix[i]) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 32 hex digits, skipping hyphens at the positions listed (none for the simple form).
std::optional<ImfUuid> read_digits(std::string_view text, bool hyphenated) {
    // 32 digits, plus four hyphens in the 8-4-4-4-12 layout.
    const std::size_t expected_size = hyphenated ? 36 : 32;
    if (text.size() != expected_size) return std::nullopt;
    ImfUuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        // These are the hyphen positions of "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx". A hex digit
        // there, or a hyphen anywhere else, rejects the text.
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hex_value(text[i]);
        const int lo = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return uuid;
}

// Dispatches on length alone: 32 for simple, 36 for hyphenated, 38 for braced, and 45 for URN
// ("urn:uuid:" plus 36).
std::optional<ImfUuid> read_standard_form(std::string_view text) {
    if (text.size() == 32) return read_digits(text, false);
    if (text.size() == 36) return read_digits(text, true);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        return read_digits(text.substr(1, 36), true);
    }
    if (text.size() == kUrnPrefix.size() + 36 && starts_with_urn_prefix(text)) {
        return read_digits(text.substr(kUrnPrefix.size()), true);
    }
    return std::nullopt;
}

}  // namespace

// A URN prefix in any case is removed first. On failure the error carries the full original text,
// not the remainder.
std::expected<ImfUuid, ImfTypeError> ImfUuid::parse(std::string_view text) {
    std::string_view rest = text;
    if (starts_with_urn_prefix(rest)) rest.remove_prefix(kUrnPrefix.size());
    if (auto uuid = read_standard_form(rest)) return *uuid;
    return std::unexpected(ImfTypeError::invalid_uuid(std::string(text)));
}

// Unlike parse, this requires the prefix. A failure after it also reports the whole text, prefix
// included.
std::expected<ImfUuid, ImfTypeError> ImfUuid::parse_urn(std::string_view text) {
    if (!starts_with_urn_prefix(text)) {
        return std::unexpected(ImfTypeError::invalid_uuid(std::string(text)));
    }
    auto uuid = parse(text.substr(kUrnPrefix.size()));
    if (!uuid) return std::unexpected(ImfTypeError::invalid_uuid(std::string(text)));
    return uuid;
}

std::expected<ImfUuid, ImfTypeError> parse_uuid(std::string_view text) {
    return ImfUuid::parse(text);
}

std::expected<ImfUuid, ImfTypeError> parse_uuid_urn(std::string_view text) {
    return ImfUuid::parse_urn(text);
}

std::expected<ImfUuid, ImfTypeError> read_uuid_text(std::string_view text) {
    return ImfUuid::parse(text);
}

// Empty text means absent and is not an error. Any non-empty text, even white space only, must
// parse or fail.
std::expected<std::optional<ImfUuid>, ImfTypeError> read_optional_uuid_text(std::string_view text) {
    if (text.empty()) return std::optional<ImfUuid>{};
    auto uuid = ImfUuid::parse(text);
    if (!uuid) return std::unexpected(uuid.error());
    return std::optional<ImfUuid>{*uuid};
}

// Always lower-case hex in the hyphenated form; bytes 0x12 and 0xAB give "12ab". Hyphens go before
// bytes 4, 6, 8 and 10, giving 36 characters.
std::string to_string(const ImfUuid& uuid) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kDigits[uuid.bytes[i] >> 4];
        out += kDigits[uuid.bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace pelvane::types
