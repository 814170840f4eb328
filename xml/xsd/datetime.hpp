// Lexical checks of the XSD date and time forms, and the zone handling the enumerations use.
// All functions take the already trimmed text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelvane::xml::xsd {

// "YYYY-MM-DD" (four or more year digits, an optional leading "-", an optional zone); the day
// must exist in that month of that year.
bool is_valid_date(std::string_view text);

// "hh:mm:ss" with optional fraction and zone; 24:00:00 is the only hour-24 time. Only the first
// three colon-separated parts and the two digits before any point are read.
bool is_valid_time(std::string_view text);

// The text without a final "Z" or "+hh:mm" / "-hh:mm" zone (the zone is not range-checked).
std::string_view strip_timezone(std::string_view text);

// Days in a month of a year by the Gregorian leap rule; 0 for a month outside 1 to 12.
std::uint32_t max_days_for_month_year(std::uint32_t month, std::uint64_t year);

// A form for comparing date and time texts: a zero zone becomes "Z" and trailing zeros of the
// last fraction go ("12:00:00.500+00:00" -> "12:00:00.5Z").
std::string normalize_datetime_tz(std::string_view text);

}  // namespace pelvane::xml::xsd
