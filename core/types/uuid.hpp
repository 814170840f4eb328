// ImfUuid: the 16-byte identifier of IMF documents, read with or without "urn:uuid:".
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

#include "core/types/imf_type_error.hpp"

namespace pelvane::types {

struct ImfUuid {
    std::array<std::uint8_t, 16> bytes{};

    // Accepts an optional "urn:uuid:" prefix (lower case), then 32 hex digits, the hyphenated
    // 8-4-4-4-12 form, that form in braces, or that form after "urn:uuid:". No white space.
    static std::expected<ImfUuid, ImfTypeError> parse(std::string_view text);
    // Requires the "urn:uuid:" prefix.
    static std::expected<ImfUuid, ImfTypeError> parse_urn(std::string_view text);

    friend auto operator<=>(const ImfUuid&, const ImfUuid&) = default;
};

// Plain-function forms for the data-binding layer.
std::expected<ImfUuid, ImfTypeError> parse_uuid(std::string_view text);
std::expected<ImfUuid, ImfTypeError> parse_uuid_urn(std::string_view text);
// An identifier member's text: parsed untrimmed, like ImfUuid::parse.
std::expected<ImfUuid, ImfTypeError> read_uuid_text(std::string_view text);
// An optional identifier element's text: empty text is absent, anything else is parsed.
std::expected<std::optional<ImfUuid>, ImfTypeError> read_optional_uuid_text(std::string_view text);

// Lower-case hyphenated form without prefix.
std::string to_string(const ImfUuid& uuid);

template <typename BasicJsonType>
void to_json(BasicJsonType& json, const ImfUuid& uuid) {
    json = to_string(uuid);
}

}  // namespace pelvane::types

template <>
struct std::hash<pelvane::types::ImfUuid> {
    std::size_t operator()(const pelvane::types::ImfUuid& uuid) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : uuid.bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};

template <>
struct fmt::formatter<pelvane::types::ImfUuid> : fmt::formatter<std::string_view> {
    auto format(const pelvane::types::ImfUuid& uuid, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(pelvane::types::to_string(uuid), ctx);
    }
};
