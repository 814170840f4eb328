// The error of the IMF value parsers: which value failed, and the offending text.
#pragma once

#include <cstdint>
#include <string>

namespace pelvane::types {

struct ImfTypeError {
    enum class Kind : std::uint8_t {
        InvalidUuid,
        InvalidEditRate,
        InvalidHash,
        InvalidLanguageTag,
        InvalidUl
    };

    Kind kind;
    std::string text;  // the offending input (for InvalidHash: the reason)

    static ImfTypeError invalid_uuid(std::string text) {
        return {Kind::InvalidUuid, std::move(text)};
    }
    static ImfTypeError invalid_edit_rate(std::string text) {
        return {Kind::InvalidEditRate, std::move(text)};
    }
    static ImfTypeError invalid_hash(std::string text) {
        return {Kind::InvalidHash, std::move(text)};
    }
    static ImfTypeError invalid_language_tag(std::string text) {
        return {Kind::InvalidLanguageTag, std::move(text)};
    }
    static ImfTypeError invalid_ul(std::string text) { return {Kind::InvalidUl, std::move(text)}; }

    // The user-facing text, e.g. "Invalid UUID 'x': expected urn:uuid:<uuid> or bare UUID".
    std::string message() const;
    // Debugging form: the variant name and the quoted text, e.g. InvalidUuid("x").
    std::string debug_string() const;

    friend bool operator==(const ImfTypeError&, const ImfTypeError&) = default;
};

}  // namespace pelvane::types
