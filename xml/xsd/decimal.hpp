// Exact comparison of decimal numerals as texts, for the range facets and enumerations.
// Call compare_values(a, b): numerals compare by value, anything else byte by byte as given.
#pragma once

#include <compare>
#include <string_view>

namespace pelvane::xml::xsd {

// After trimming: non-empty, one optional sign, then digits with at most one point and at least
// one digit ("1." and ".5" both pass).
bool is_decimal_string(std::string_view text);

struct DecimalParts {
    std::string_view integer;   // digits before the point
    std::string_view fraction;  // digits after it; empty without a point
};

// Splits an unsigned numeral at its first point.
DecimalParts split_decimal(std::string_view digits);

// True when every digit of both parts is "0" (empty parts count as zero).
bool is_zero(const DecimalParts& parts);

// Compares two unsigned numerals by magnitude.
std::strong_ordering compare_abs(const DecimalParts& a, const DecimalParts& b);

// Orders two facet or instance values: exact decimal arithmetic when both trimmed texts are
// numerals, else the untrimmed texts compared as bytes (so dates order as texts).
std::strong_ordering compare_values(std::string_view a, std::string_view b);

}  // namespace pelvane::xml::xsd
