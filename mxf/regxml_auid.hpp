// The few label operations that the metadictionary and the RegXML writer use, over Auid.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "mxf/auid.hpp"

namespace pelvane::mxf::regxml {

using Bytes = std::span<const std::uint8_t>;

// The Auid of the first 16 bytes of a value (the caller checks there are 16).
inline Auid auid_of_bytes(Bytes b) {
    return Auid::from_bytes(b.first<16>());
}

inline std::string auid_text(const Auid& a) {
    return a.to_string();
}

inline std::expected<Auid, std::string> auid_from_urn(std::string_view text) {
    auto a = Auid::from_urn(text);
    if (!a) return std::unexpected(a.error().message());
    return *a;
}

inline int hex_digit(char c) {
    auto v = hex_nibble(c);
    return v ? *v : -1;
}

}  // namespace pelvane::mxf::regxml
