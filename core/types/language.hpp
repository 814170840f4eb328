// LanguageTag (a trimmed, non-empty tag text) and LanguageString (a text with optional language).
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

#include "core/types/imf_type_error.hpp"

namespace pelvane::types {

struct LanguageTag {
    std::string value;  // no RFC 5646 syntax is checked

    // Trims Unicode white space; empty fails with InvalidLanguageTag carrying the input.
    static std::expected<LanguageTag, ImfTypeError> parse(std::string_view text);

    friend auto operator<=>(const LanguageTag&, const LanguageTag&) = default;
};

std::expected<LanguageTag, ImfTypeError> parse_language_tag(std::string_view text);

struct LanguageString {
    std::string text;
    std::optional<std::string> language;

    friend bool operator==(const LanguageString&, const LanguageString&) = default;
};

// One member of a LanguageString element read member by member: a child or attribute key
// ("$text", "#text", "$value", "@language", "language", anything else is skipped) and its text.
using LanguageStringMember = std::pair<std::string_view, std::string_view>;

// Builds a LanguageString from an element's members; a repeated text or language member fails
// with "duplicate field `text`" or "duplicate field `language`". The language is trimmed and
// absent when empty; a missing text member gives an empty text.
std::expected<LanguageString, std::string> language_string_from_members(
    std::span<const LanguageStringMember> members);

// The text alone, or "text (language)".
std::string to_string(const LanguageString& value);
inline const std::string& to_string(const LanguageTag& tag) {
    return tag.value;
}

template <typename BasicJsonType>
void to_json(BasicJsonType& json, const LanguageTag& tag) {
    json = tag.value;
}

template <typename BasicJsonType>
void to_json(BasicJsonType& json, const LanguageString& value) {
    if (!value.language) {
        json = value.text;
        return;
    }
    json = BasicJsonType::object();
    json["$text"] = value.text;
    json["@language"] = *value.language;
}

}  // namespace pelvane::types

template <>
struct fmt::formatter<pelvane::types::LanguageTag> : fmt::formatter<std::string_view> {
    auto format(const pelvane::types::LanguageTag& tag, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(tag.value, ctx);
    }
};

template <>
struct fmt::formatter<pelvane::types::LanguageString> : fmt::formatter<std::string_view> {
    auto format(const pelvane::types::LanguageString& value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(pelvane::types::to_string(value), ctx);
    }
};
