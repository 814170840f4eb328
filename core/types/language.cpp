// Language tags and language strings of the CPL's annotation-like elements.
#include "core/types/language.hpp"

#include "core/types/text.hpp"

namespace pelvane::types {

// Fails when the trimmed text is empty. The error carries the untrimmed input, so "   " is
// reported as '   '.
std::expected<LanguageTag, ImfTypeError> LanguageTag::parse(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty())
        return std::unexpected(ImfTypeError::invalid_language_tag(std::string(text)));
    // Stores the trimmed text; no tag syntax is checked here.
    return LanguageTag{std::string(trimmed)};
}

std::expected<LanguageTag, ImfTypeError> parse_language_tag(std::string_view text) {
    return LanguageTag::parse(text);
}

std::expected<LanguageString, std::string> language_string_from_members(
    std::span<const LanguageStringMember> members) {
    // An optional, so that a present but empty text still counts when detecting duplicates.
    std::optional<std::string_view> text;
    bool have_language = false;
    LanguageString result;
    for (const auto& [key, value] : members) {
        // The three text keys share one slot, so "$text" followed by "$value" is a duplicate.
        if (key == "$text" || key == "#text" || key == "$value") {
            if (text) return std::unexpected(std::string("duplicate field `text`"));
            text = value;
        } else if (key == "@language" || key == "language") {
            // have_language is set even when the value is blank, so a blank language followed by a
            // second language member still fails.
            if (have_language) return std::unexpected(std::string("duplicate field `language`"));
            have_language = true;
            const std::string_view trimmed = trim(value);
            if (!trimmed.empty()) result.language = std::string(trimmed);
        }
    }
    // Without a text member the text stays empty. Unlike the language, the text is not trimmed.
    if (text) result.text = std::string(*text);
    return result;
}

std::string to_string(const LanguageString& value) {
    if (!value.language) return value.text;
    return value.text + " (" + *value.language + ")";
}

}  // namespace pelvane::types
