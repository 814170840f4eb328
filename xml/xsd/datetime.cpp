/*
 * Lexical checks for XSD date and time texts, and a rewrite that makes such texts comparable.
 * is_valid_date removes a trailing zone with strip_timezone, splits the rest on '-' and checks
 * year, month and day, with the day checked against max_days_for_month_year. is_valid_time strips
 * its own zone with a looser shape test and reads only hh:mm:ss. normalize_datetime_tz turns a
 * zero offset into 'Z' and drops trailing zeros of the last fraction.
 */
#include "xml/xsd/datetime.hpp"

#include <charconv>
#include <vector>

namespace pelvane::xml::xsd {
namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s) {
    // Empty text is not a run of digits, so an empty field such as the one from "2024--01-01"
    // fails here.
    if (s.empty()) return false;
    for (char c : s)
        if (!is_ascii_digit(c)) return false;
    return true;
}

// Reads a run of ASCII digits that fits in T; false on overflow or other characters.
template <typename T>
bool read_number(std::string_view s, T& out) {
    if (!all_digits(s)) return false;
    // all_digits has already ruled out signs and other characters, so a failure here means the
    // number overflows T, e.g. an eleven-digit year for std::uint32_t.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && ptr == s.data() + s.size();
}

// Precondition: s holds at least two ASCII digits, which callers check first. "07" gives 0*10+7 =
// 7.
std::uint32_t two_digits(std::string_view s) {
    return static_cast<std::uint32_t>((s[0] - '0') * 10 + (s[1] - '0'));
}

// Always returns at least one part; empty text gives one empty part and adjacent separators give
// empty parts, so "-0004-02-29" splits into "", "0004", "02", "29".
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

std::string_view strip_timezone(std::string_view text) {
    if (!text.empty() && text.back() == 'Z') return text.substr(0, text.size() - 1);
    // A zone such as "+05:30" takes six characters, so a five-character text like "05:30" is left
    // whole.
    if (text.size() > 5) {
        std::string_view zone = text.substr(text.size() - 6);
        if ((zone[0] == '+' || zone[0] == '-') && is_ascii_digit(zone[1]) &&
            is_ascii_digit(zone[2]) && zone[3] == ':' && is_ascii_digit(zone[4]) &&
            is_ascii_digit(zone[5]))
            return text.substr(0, text.size() - 6);
    }
    return text;
}

std::uint32_t max_days_for_month_year(std::uint32_t month, std::uint64_t year) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2: {
            // 1900 is divisible by 100 but not by 400, so 28; 2000 is divisible by 400, so 29.
            bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            return leap ? 29 : 28;
        }
        default:
            return 0;
    }
}

bool is_valid_date(std::string_view text) {
    // The zone goes first so a "-05:00" offset is not read as date fields. A leading '-' leaves
    // one empty first part and shifts the fields by one; "--2024-01-01" gives five parts and
    // fails.
    std::vector<std::string_view> parts = split(strip_timezone(text), '-');
    std::size_t first = 0;
    if (!parts.empty() && parts[0].empty()) {
        if (parts.size() != 4) return false;
        first = 1;
    } else if (parts.size() != 3) {
        return false;
    }
    std::string_view year_text = parts[first];
    std::string_view month_text = parts[first + 1];
    std::string_view day_text = parts[first + 2];
    std::uint32_t year = 0;
    // A negative year is checked by its digits alone, so "-0004" is leap year 4; year zero in any
    // spelling is rejected.
    if (year_text.size() < 4 || !read_number(year_text, year) || year == 0) return false;
    if (month_text.size() != 2 || !all_digits(month_text)) return false;
    if (day_text.size() != 2 || !all_digits(day_text)) return false;
    std::uint32_t month = two_digits(month_text);
    std::uint32_t day = two_digits(day_text);
    if (month < 1 || month > 12) return false;
    return day >= 1 && day <= max_days_for_month_year(month, year);
}

bool is_valid_time(std::string_view text) {
    // Unlike strip_timezone, only the sign and the colon are tested, so "+25:99" is removed while
    // "+0500" stays and later fails inside the seconds text.
    if (!text.empty() && text.back() == 'Z') {
        text.remove_suffix(1);
    } else if (text.size() >= 6) {
        char sign = text[text.size() - 6];
        if ((sign == '+' || sign == '-') && text[text.size() - 3] == ':') text.remove_suffix(6);
    }
    std::vector<std::string_view> parts = split(text, ':');
    // Parts after the third are never read: "10:00:00:99" passes, "10:00" fails.
    if (parts.size() < 3) return false;
    std::string_view seconds_text = parts[2];
    std::string_view fraction;
    if (std::size_t point = seconds_text.find('.'); point != std::string_view::npos) {
        fraction = seconds_text.substr(point + 1);
        seconds_text = seconds_text.substr(0, point);
    }
    for (std::string_view p : {parts[0], parts[1], seconds_text})
        if (p.size() != 2 || !all_digits(p)) return false;
    std::uint32_t hour = two_digits(parts[0]);
    std::uint32_t minute = two_digits(parts[1]);
    std::uint32_t second = two_digits(seconds_text);
    if (hour == 24) {
        // 24:00:00 ends a day; any fraction of a second after it would not exist.
        bool zero_fraction = fraction.find_first_not_of('0') == std::string_view::npos;
        return minute == 0 && second == 0 && zero_fraction;
    }
    return hour < 24 && minute < 60 && second < 60;
}

std::string normalize_datetime_tz(std::string_view text) {
    std::string out(text);
    if (out.ends_with("+00:00") || out.ends_with("-00:00")) {
        out.resize(out.size() - 6);
        out += 'Z';
    }
    // Only the last point is handled, after the zone has become 'Z': "12:00:00.500+00:00" becomes
    // "12:00:00.500Z", the run "500" ends at 'Z', and keep steps back over two zeros to give
    // "12:00:00.5Z".
    std::size_t point = out.rfind('.');
    if (point == std::string::npos) return out;
    std::size_t run_end = point + 1;
    while (run_end < out.size() && is_ascii_digit(out[run_end])) ++run_end;
    std::size_t keep = run_end;
    while (keep > point + 1 && out[keep - 1] == '0') --keep;
    // This also removes a point followed by no digit at all.
    if (keep == point + 1) keep = point;  // nothing but zeros: the point goes too
    out.erase(keep, run_end - keep);
    return out;
}

}  // namespace pelvane::xml::xsd
