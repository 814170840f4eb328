/*
 * Orders decimal numerals exactly by working on their digit strings, so numerals of any length
 * compare without overflow. compare_values checks both texts with is_decimal_string and compares
 * bytes otherwise; for numerals read_signed strips one sign, split_decimal splits at the point,
 * is_zero gives zero its own sign and compare_abs compares magnitudes.
 */
#include "xml/xsd/decimal.hpp"

#include "xml/xsd/builtins.hpp"

namespace pelvane::xml::xsd {
namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Its parts are views into the text given to read_signed, which must outlive it.
struct SignedDecimal {
    bool negative = false;
    DecimalParts parts;
};

SignedDecimal read_signed(std::string_view trimmed) {
    SignedDecimal d;
    if (!trimmed.empty() && (trimmed.front() == '+' || trimmed.front() == '-')) {
        d.negative = trimmed.front() == '-';
        trimmed.remove_prefix(1);
    }
    d.parts = split_decimal(trimmed);
    return d;
}

// "0012" gives "12"; an all-zero part gives an empty one.
std::string_view strip_leading_zeros(std::string_view digits) {
    std::size_t i = 0;
    while (i < digits.size() && digits[i] == '0') ++i;
    return digits.substr(i);
}

}  // namespace

bool is_decimal_string(std::string_view text) {
    std::string_view t = trim_white_space(text);
    if (t.empty()) return false;
    if (t.front() == '+' || t.front() == '-') t.remove_prefix(1);
    bool seen_point = false;
    bool seen_digit = false;
    for (char c : t) {
        if (is_ascii_digit(c)) {
            seen_digit = true;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            return false;
        }
    }
    return seen_digit;
}

DecimalParts split_decimal(std::string_view digits) {
    std::size_t point = digits.find('.');
    if (point == std::string_view::npos) return {digits, {}};
    return {digits.substr(0, point), digits.substr(point + 1)};
}

bool is_zero(const DecimalParts& parts) {
    return parts.integer.find_first_not_of('0') == std::string_view::npos &&
           parts.fraction.find_first_not_of('0') == std::string_view::npos;
}

std::strong_ordering compare_abs(const DecimalParts& a, const DecimalParts& b) {
    std::string_view ai = strip_leading_zeros(a.integer);
    std::string_view bi = strip_leading_zeros(b.integer);
    // With leading zeros gone the longer integer part is larger, "100" beating "99" by 3 digits to
    // 2; equal lengths compare digit by digit as text.
    if (ai.size() != bi.size()) return ai.size() <=> bi.size();
    if (auto c = ai.compare(bi); c != 0) return c <=> 0;
    // The shorter fraction is padded with '0': "1.5" equals "1.50", and "1.05" is less than "1.5"
    // at the first fraction digit.
    std::size_t n = std::max(a.fraction.size(), b.fraction.size());
    for (std::size_t i = 0; i < n; ++i) {
        char ca = i < a.fraction.size() ? a.fraction[i] : '0';
        char cb = i < b.fraction.size() ? b.fraction[i] : '0';
        if (ca != cb) return ca <=> cb;
    }
    return std::strong_ordering::equal;
}

std::strong_ordering compare_values(std::string_view a, std::string_view b) {
    // Non-numerals compare as the untrimmed texts, so " a" is less than "a".
    if (!is_decimal_string(a) || !is_decimal_string(b)) {
        if (auto c = a.compare(b); c != 0) return c <=> 0;
        return std::strong_ordering::equal;
    }
    SignedDecimal x = read_signed(trim_white_space(a));
    SignedDecimal y = read_signed(trim_white_space(b));
    bool x_zero = is_zero(x.parts);
    bool y_zero = is_zero(y.parts);
    // Signs of zero do not count: -0 equals 0.00.
    int x_sign = x_zero ? 0 : (x.negative ? -1 : 1);
    int y_sign = y_zero ? 0 : (y.negative ? -1 : 1);
    if (x_sign != y_sign) return x_sign <=> y_sign;
    if (x_sign == 0) return std::strong_ordering::equal;
    auto magnitude = compare_abs(x.parts, y.parts);
    // For negatives the larger magnitude is the smaller value, so 0 <=> magnitude flips it: -2
    // against -10 has magnitude less, hence greater.
    return x_sign > 0 ? magnitude : 0 <=> magnitude;
}

}  // namespace pelvane::xml::xsd
