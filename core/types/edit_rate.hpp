// EditRate: a rational edit or sample rate, read from "numerator denominator" text.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/types/imf_type_error.hpp"

namespace pelvane::types {

struct EditRate {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1;  // never 0

    // Two unsigned 32-bit decimal numbers separated by Unicode white space; the denominator
    // must not be 0.
    static std::expected<EditRate, ImfTypeError> parse(std::string_view text);

    friend bool operator==(const EditRate&, const EditRate&) = default;
};

std::expected<EditRate, ImfTypeError> parse_edit_rate(std::string_view text);

// Unsigned 32-bit decimal: optional "+", then digits only.
std::optional<std::uint32_t> parse_u32(std::string_view text);

template <typename BasicJsonType>
void to_json(BasicJsonType& json, const EditRate& rate) {
    json = BasicJsonType::object();
    json["numerator"] = rate.numerator;
    json["denominator"] = rate.denominator;
}

}  // namespace pelvane::types
