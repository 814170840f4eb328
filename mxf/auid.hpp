// Auid: an SMPTE AUID, a UL or a UUID in one value, the key of header-metadata sets and of the
// metadictionary. Keys read from a file go through Auid::from_bytes, texts through Auid::from_urn.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "mxf/ul.hpp"

namespace pelvane::mxf {

enum class AuidForm : std::uint8_t { Ul = 0, Uuid = 1 };

struct AuidParseError {
    struct InvalidUrn {
        std::string text;  // the first 32 characters of the rejected text
        friend bool operator==(const InvalidUrn&, const InvalidUrn&) = default;
    };
    struct Ul {
        UlParseError error;
        friend bool operator==(const Ul&, const Ul&) = default;
    };
    struct Uuid {
        std::string text;  // the UUID reader's message
        friend bool operator==(const Uuid&, const Uuid&) = default;
    };
    std::variant<InvalidUrn, Ul, Uuid> value;

    std::string message() const;
    friend bool operator==(const AuidParseError&, const AuidParseError&) = default;
};

struct Auid {
    AuidForm form = AuidForm::Ul;
    // UL form: the label bytes as read. UUID form: the UUID in RFC 4122 order (time-low first).
    std::array<std::uint8_t, 16> bytes{};

    // A key as it stands in a file: the top bit of byte 0 set means a UUID whose two 8-byte
    // halves are stored exchanged (ST 377-1), so they are exchanged back; otherwise a UL.
    static Auid from_bytes(std::span<const std::uint8_t, 16> data);
    static Auid from_ul(const Ul& ul) { return Auid{AuidForm::Ul, ul.bytes}; }
    // A UUID in RFC 4122 byte order, unswapped.
    static Auid from_uuid_bytes(std::span<const std::uint8_t, 16> data);
    // "urn:smpte:ul:..." (always UL form) or "urn:uuid:..." (always UUID form).
    static std::expected<Auid, AuidParseError> from_urn(std::string_view text);

    bool is_ul() const { return form == AuidForm::Ul; }
    bool is_uuid() const { return form == AuidForm::Uuid; }
    // The bytes as a label, whatever the form.
    mxf::Ul as_ul() const { return mxf::Ul{bytes}; }
    // True when this is a UL-form value equal to `ul` on the bytes the mask selects.
    bool is_ul_matching(const mxf::Ul& ul, std::uint16_t mask) const {
        return is_ul() && mxf::Ul::equals_with_mask(as_ul(), ul, mask);
    }

    // "urn:uuid:" and the hyphenated lower-case UUID, or the UL text form.
    std::string to_string() const;

    friend auto operator<=>(const Auid&, const Auid&) = default;
};

std::string to_string(const Auid& auid);

}  // namespace pelvane::mxf

template <>
struct std::hash<pelvane::mxf::Auid> {
    std::size_t operator()(const pelvane::mxf::Auid& auid) const noexcept {
        std::size_t h = 1469598103934665603ull ^ static_cast<std::size_t>(auid.form);
        for (auto b : auid.bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
