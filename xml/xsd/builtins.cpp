/*
 * Maps each built-in XSD datatype to its names, its white-space mode and a lexical check, and
 * turns a value into messages or findings. builtin_value_messages first normalizes the value with
 * the type's XML white-space mode. For the three list types it then splits the value into tokens
 * and checks each against a TokenListRule. For other types it trims the value, or strips all its
 * white space for the binary types, and runs the one ValueRule for that type; a type found in
 * neither table accepts any text. The rule tables are constexpr arrays searched linearly, except
 * kBuiltins, which is indexed by enum value and checked at compile time to be in enum order.
 * Normalization uses only the four XML space characters, while trimming, splitting and removal use
 * Unicode White_Space through decode_lossy, so a character such as NBSP survives normalization but
 * is trimmed before a check.
 */
#include "xml/xsd/builtins.hpp"

#include <fmt/format.h>

#include "xml/namespace.hpp"
#include "xml/unicode/properties.hpp"
#include "xml/utf8.hpp"
#include "xml/xsd/datetime.hpp"

namespace pelvane::xml::xsd {
namespace {

// One row per built-in: the enum value, the XSD local name used for lookup and the name used in
// messages. Rows are indexed by enum value, so their order matters.
struct BuiltinInfo {
    BuiltinType type;
    std::string_view xsd_name;
    std::string_view display_name;
};

// Every type must sit at its enum position. table_in_enum_order rejects any reordering at compile
// time, and a missing row shifts the later rows off their positions and fails the same check, so a
// new enum member needs a row here at the same place.
constexpr std::array<BuiltinInfo, kBuiltinTypeCount> kBuiltins{{
    {BuiltinType::String, "string", "String"},
    {BuiltinType::Boolean, "boolean", "Boolean"},
    {BuiltinType::Decimal, "decimal", "Decimal"},
    {BuiltinType::Float, "float", "Float"},
    {BuiltinType::Double, "double", "Double"},
    {BuiltinType::Integer, "integer", "Integer"},
    {BuiltinType::Long, "long", "Long"},
    {BuiltinType::Int, "int", "Int"},
    {BuiltinType::Short, "short", "Short"},
    {BuiltinType::Byte, "byte", "Byte"},
    {BuiltinType::NonNegativeInteger, "nonNegativeInteger", "NonNegativeInteger"},
    {BuiltinType::PositiveInteger, "positiveInteger", "PositiveInteger"},
    {BuiltinType::NonPositiveInteger, "nonPositiveInteger", "NonPositiveInteger"},
    {BuiltinType::NegativeInteger, "negativeInteger", "NegativeInteger"},
    {BuiltinType::UnsignedLong, "unsignedLong", "UnsignedLong"},
    {BuiltinType::UnsignedInt, "unsignedInt", "UnsignedInt"},
    {BuiltinType::UnsignedShort, "unsignedShort", "UnsignedShort"},
    {BuiltinType::UnsignedByte, "unsignedByte", "UnsignedByte"},
    {BuiltinType::DateTime, "dateTime", "DateTime"},
    {BuiltinType::Date, "date", "Date"},
    {BuiltinType::Time, "time", "Time"},
    {BuiltinType::Duration, "duration", "Duration"},
    {BuiltinType::GYear, "gYear", "GYear"},
    {BuiltinType::GYearMonth, "gYearMonth", "GYearMonth"},
    {BuiltinType::GMonth, "gMonth", "GMonth"},
    {BuiltinType::GMonthDay, "gMonthDay", "GMonthDay"},
    {BuiltinType::GDay, "gDay", "GDay"},
    {BuiltinType::HexBinary, "hexBinary", "HexBinary"},
    {BuiltinType::Base64Binary, "base64Binary", "Base64Binary"},
    {BuiltinType::AnyURI, "anyURI", "AnyURI"},
    {BuiltinType::QName, "QName", "QName"},
    {BuiltinType::NormalizedString, "normalizedString", "NormalizedString"},
    {BuiltinType::Token, "token", "Token"},
    {BuiltinType::Language, "language", "Language"},
    {BuiltinType::Name, "Name", "Name"},
    {BuiltinType::NCName, "NCName", "NCName"},
    {BuiltinType::ID, "ID", "ID"},
    {BuiltinType::IDREF, "IDREF", "IDREF"},
    {BuiltinType::IDREFS, "IDREFS", "IDREFS"},
    {BuiltinType::NMTOKEN, "NMTOKEN", "NMTOKEN"},
    {BuiltinType::NMTOKENS, "NMTOKENS", "NMTOKENS"},
    {BuiltinType::NOTATION, "NOTATION", "NOTATION"},
    {BuiltinType::ENTITY, "ENTITY", "ENTITY"},
    {BuiltinType::ENTITIES, "ENTITIES", "ENTITIES"},
    {BuiltinType::AnyType, "anyType", "AnyType"},
    {BuiltinType::AnySimpleType, "anySimpleType", "AnySimpleType"},
}};

// Compile-time check that row i holds the type whose underlying value is i; this is what lets info
// index the table without searching.
constexpr bool table_in_enum_order() {
    for (std::size_t i = 0; i < kBuiltins.size(); ++i)
        if (static_cast<std::size_t>(kBuiltins[i].type) != i) return false;
    return true;
}
static_assert(table_in_enum_order());

// Direct index by enum value, valid for every BuiltinType member because of the static_assert
// above.
const BuiltinInfo& info(BuiltinType type) {
    return kBuiltins[static_cast<std::size_t>(type)];
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_ascii_alnum(char c) {
    return is_ascii_digit(c) || is_ascii_letter(c);
}

// Empty text is not all digits, so a caller that strips a sign or splits at a point rejects a
// missing number here; for example "+" leaves "" and fails.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_ascii_digit(c)) return false;
    return true;
}

// ASCII only: every byte of a multibyte UTF-8 character fails, so non-ASCII names are rejected.
bool is_name_start(char c) {
    return is_ascii_letter(c) || c == '_';
}
bool is_ncname_char(char c) {
    return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_';
}

// Integer ranges as the decimal magnitudes of their extreme values, so every width up to 128
// bits is checked without arithmetic.
struct IntegerRange {
    BuiltinType type;
    // False for the unsigned types, which reject any leading '-', even "-0". The sign-restricted
    // integer types keep it true because "-0" is a valid zero for some of them.
    bool allows_minus;
    std::string_view max_negative;  // magnitude of the least value
    std::string_view max_positive;
};

// Magnitudes of the signed 128-bit extremes, used as the bound for integer and its four
// sign-restricted subtypes.
constexpr std::string_view kI128Min = "170141183460469231731687303715884105728";
constexpr std::string_view kI128Max = "170141183460469231731687303715884105727";

// Each row holds the magnitude of the most negative value and of the largest value. For the
// unsigned types max_negative is never read, because a minus sign is rejected first.
constexpr std::array<IntegerRange, 13> kIntegerRanges{{
    {BuiltinType::Integer, true, kI128Min, kI128Max},
    {BuiltinType::NonNegativeInteger, true, kI128Min, kI128Max},
    {BuiltinType::PositiveInteger, true, kI128Min, kI128Max},
    {BuiltinType::NonPositiveInteger, true, kI128Min, kI128Max},
    {BuiltinType::NegativeInteger, true, kI128Min, kI128Max},
    {BuiltinType::Long, true, "9223372036854775808", "9223372036854775807"},
    {BuiltinType::Int, true, "2147483648", "2147483647"},
    {BuiltinType::Short, true, "32768", "32767"},
    {BuiltinType::Byte, true, "128", "127"},
    {BuiltinType::UnsignedLong, false, "0", "18446744073709551615"},
    {BuiltinType::UnsignedInt, false, "0", "4294967295"},
    {BuiltinType::UnsignedShort, false, "0", "65535"},
    {BuiltinType::UnsignedByte, false, "0", "255"},
}};

// Linear search; returns null for a type without an integer range.
const IntegerRange* integer_range(BuiltinType type) {
    for (const IntegerRange& r : kIntegerRanges)
        if (r.type == type) return &r;
    return nullptr;
}

// Compares two unsigned decimal strings as numbers without converting them. Leading zeros are
// skipped but one digit always stays, so "000" becomes "0". A shorter digit string is smaller, and
// at equal length byte order equals numeric order. Example: "0000000127" against "127" strips to
// "127", the lengths match, and "127" <= "127" holds. The caller must pass only ASCII digits.
bool magnitude_at_most(std::string_view digits, std::string_view limit) {
    std::size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    digits.remove_prefix(i);
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
}

// The type must have a row in kIntegerRanges, because the range pointer is dereferenced unchecked;
// valid_integer_of is instantiated only for those 13 types. The sign is removed, the magnitude is
// bounded by the limit for that sign, and then the sign-restricted types compare the sign with
// zero. Example for byte: "-129" gives magnitude "129" against "128", equal in length and larger,
// so it fails; "-128" passes.
bool valid_integer(std::string_view t, BuiltinType type) {
    const IntegerRange& range = *integer_range(type);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        if (negative && !range.allows_minus) return false;
        t.remove_prefix(1);
    }
    if (!all_digits(t)) return false;
    // A negative value is bounded by max_negative, which for the signed types is one more than
    // max_positive, for example 128 against 127 for byte.
    if (!magnitude_at_most(t, negative ? range.max_negative : range.max_positive)) return false;
    // A run of zeros is zero whatever its sign, so "-0" counts as zero: nonNegativeInteger and
    // nonPositiveInteger accept it, while negativeInteger and positiveInteger reject it.
    bool zero = t.find_first_not_of('0') == std::string_view::npos;
    switch (type) {
        case BuiltinType::NonNegativeInteger:
            return !negative || zero;
        case BuiltinType::PositiveInteger:
            return !negative && !zero;
        case BuiltinType::NonPositiveInteger:
            return negative || zero;
        case BuiltinType::NegativeInteger:
            return negative && !zero;
        // The magnitude check has already decided every other integer type.
        default:
            return true;
    }
}

// An optional sign, then digits with at most one point. The digits before the point may be missing
// but those after it may not, so "+.5" passes while "1." and "." fail. An exponent or a second
// point fails all_digits.
bool valid_decimal(std::string_view t) {
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    if (t.empty()) return false;
    std::size_t point = t.find('.');
    if (point == std::string_view::npos) return all_digits(t);
    std::string_view before = t.substr(0, point);
    std::string_view after = t.substr(point + 1);
    return (before.empty() || all_digits(before)) && all_digits(after);
}

// Only a is lowered, so b must already be lowercase; ASCII letters compare case-insensitively.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// Only the exact spellings INF, -INF and NaN are special values, and other case or sign variants
// of inf, infinity and nan are rejected at once. Otherwise the text is read as an optional sign,
// digits, an optional point and more digits, with at least one digit in total. An optional
// exponent follows and needs its own digits, and the whole text must be consumed. Range is not
// checked, so "1e400" is accepted.
bool valid_float(std::string_view t) {
    if (t == "INF" || t == "-INF" || t == "NaN") return true;
    std::string_view body = t;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (iequals(body, "inf") || iequals(body, "infinity") || iequals(body, "nan")) return false;
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && is_ascii_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_ascii_digit(body[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent_start = i;
        while (i < body.size() && is_ascii_digit(body[i])) ++i;
        if (i == exponent_start) return false;
    }
    // Any leftover byte fails, such as the 'f' of "1.5f".
    return i == body.size();
}

// Exactly two ASCII digits with a value from 01 to 12.
bool valid_month(std::string_view two) {
    if (two.size() != 2 || !all_digits(two)) return false;
    int m = (two[0] - '0') * 10 + (two[1] - '0');
    return m >= 1 && m <= 12;
}

// The caller must already have checked for two ASCII digits; nothing is checked here.
int two_digit_value(std::string_view two) {
    return (two[0] - '0') * 10 + (two[1] - '0');
}

// Four or more digits after an optional '-'. The year has no upper bound, and "0000" is accepted.
bool valid_gyear(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    return t.size() >= 4 && all_digits(t);
}

// The last '-' marks the month, so a leading '-' is removed first and the year must have at least
// four characters; "202-01" has its dash at 3 and fails.
bool valid_gyear_month(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    std::size_t dash = t.rfind('-');
    if (dash == std::string_view::npos || dash < 4) return false;
    return all_digits(t.substr(0, dash)) && valid_month(t.substr(dash + 1));
}

// "--MM", optionally followed by exactly "--"; "--05-" leaves "-" and fails.
bool valid_gmonth(std::string_view t) {
    if (!t.starts_with("--") || t.size() < 4 || !valid_month(t.substr(2, 2))) return false;
    std::string_view rest = t.substr(4);
    return rest.empty() || rest == "--";
}

// Fixed seven-character form "--MM-DD".
bool valid_gmonth_day(std::string_view t) {
    if (t.size() != 7 || !t.starts_with("--") || t[4] != '-') return false;
    std::string_view month = t.substr(2, 2);
    std::string_view day = t.substr(5, 2);
    if (!valid_month(month) || !all_digits(day)) return false;
    int d = two_digit_value(day);
    // Leap-year maxima: a month-day has no year, so 02-29 must be allowed.
    return d >= 1 && d <= static_cast<int>(max_days_for_month_year(two_digit_value(month), 2000));
}

// Fixed form "---DD" with a day from 01 to 31 for any month.
bool valid_gday(std::string_view t) {
    if (t.size() != 5 || !t.starts_with("---")) return false;
    std::string_view day = t.substr(3);
    if (!all_digits(day)) return false;
    int d = two_digit_value(day);
    return d >= 1 && d <= 31;
}

// Finds the designators in order in text, each after one or more digits; the remainder must be
// empty. Before the designator 'point_before', the digits may hold one inner point.
bool read_designators(std::string_view text, std::string_view designators, char point_before,
                      bool& any_found) {
    // Reset first, so the caller sees true only when this call found a designator.
    any_found = false;
    for (char d : designators) {
        // Takes the first occurrence in the remaining text. A designator placed before an earlier
        // one is found with non-digit text in front of it: for "1M2Y" with YMD, 'Y' is at 3 and
        // "1M2" fails all_digits, so out-of-order designators are rejected.
        std::size_t at = text.find(d);
        // Absent designators are optional.
        if (at == std::string_view::npos) continue;
        std::string_view number = text.substr(0, at);
        bool ok = all_digits(number);
        // Only the point_before designator (S for times) may take a fraction, and it needs digits
        // on both sides, so ".5" and "1." fail.
        if (!ok && d == point_before) {
            std::size_t point = number.find('.');
            ok = point != std::string_view::npos && all_digits(number.substr(0, point)) &&
                 all_digits(number.substr(point + 1));
        }
        if (!ok) return false;
        any_found = true;
        text.remove_prefix(at + 1);
    }
    // Anything left after the last found designator, such as trailing digits, fails.
    return text.empty();
}

// An optional '-' (a '+' fails), then 'P', a date part with Y, M and D, and an optional time part
// after 'T' with H, M and S. The two parts are read separately, so 'M' means months before the T
// and minutes after it. Without a T at least one date designator is needed. With a T the time part
// must hold a designator while the date part may be empty, as in "PT36H".
bool valid_duration(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    // "P" alone has size 1 and fails here.
    if (t.size() < 2 || t.front() != 'P') return false;
    t.remove_prefix(1);
    std::size_t tee = t.find('T');
    std::string_view date_part = t.substr(0, tee);
    bool date_found = false;
    if (!read_designators(date_part, "YMD", '\0', date_found)) return false;
    if (tee == std::string_view::npos) return date_found;
    std::string_view time_part = t.substr(tee + 1);
    // "P1DT" and "PT" end at the T and fail here.
    if (time_part.empty()) return false;
    bool time_found = false;
    return read_designators(time_part, "HMS", 'S', time_found) && time_found;
}

// Called on text with all white space removed: an even count of hex digits in either case. Empty
// text is valid.
bool valid_hex_binary(std::string_view stripped) {
    if (stripped.size() % 2 != 0) return false;
    for (char c : stripped)
        if (!is_ascii_digit(c) && !((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Called on text with all white space removed. The length must be a multiple of 4, with at most
// two trailing '=' and only letters, digits, '+' and '/' before them. An '=' in the body fails, as
// in "Q=Q=", where one '=' is padding and the other is body. Empty text is valid.
bool valid_base64(std::string_view s) {
    if (s.empty()) return true;
    if (s.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < s.size() && s[s.size() - 1 - padding] == '=') ++padding;
    if (padding > 2) return false;
    for (char c : s.substr(0, s.size() - padding))
        if (!is_ascii_alnum(c) && c != '+' && c != '/') return false;
    return true;
}

// Splits at the first colon. A second colon lands in the local part and fails the NCName check, as
// does the empty prefix of ":b".
bool valid_qname(std::string_view t) {
    std::size_t colon = t.find(':');
    if (colon == std::string_view::npos) return is_valid_ncname(t);
    return is_valid_ncname(t.substr(0, colon)) && is_valid_ncname(t.substr(colon + 1));
}

// Dash-separated subtags of 1 to 8 characters: letters only in the first, letters or digits in the
// rest. An empty subtag from a leading, trailing or doubled dash fails.
bool valid_language(std::string_view t) {
    std::size_t start = 0;
    bool first = true;
    while (true) {
        std::size_t dash = t.find('-', start);
        std::string_view part =
            t.substr(start, dash == std::string_view::npos ? t.npos : dash - start);
        if (part.empty() || part.size() > 8) return false;
        for (char c : part)
            if (first ? !is_ascii_letter(c) : !is_ascii_alnum(c)) return false;
        if (dash == std::string_view::npos) return true;
        first = false;
        start = dash + 1;
    }
}

// Splits at the first 'T' and passes the two halves to the date and time checks from datetime.hpp;
// a space separator finds no T and fails.
bool valid_datetime(std::string_view t) {
    std::size_t tee = t.find('T');
    if (tee == std::string_view::npos) return false;
    return is_valid_date(t.substr(0, tee)) && is_valid_time(t.substr(tee + 1));
}

// How one list type is checked: the test for each token, the message for an empty list, and a
// format string whose {} receives each bad token.
struct TokenListRule {
    BuiltinType type;
    bool (*token_valid)(std::string_view);
    std::string_view empty_message;
    std::string_view token_message;
};

constexpr std::array<TokenListRule, 3> kTokenLists{{
    {BuiltinType::IDREFS, is_valid_ncname, "IDREFS must contain at least one IDREF",
     "'{}' is not a valid IDREF in IDREFS"},
    {BuiltinType::NMTOKENS, is_valid_nmtoken, "NMTOKENS must contain at least one token",
     "'{}' is not a valid NMTOKEN in NMTOKENS"},
    {BuiltinType::ENTITIES, is_valid_ncname, "ENTITIES must contain at least one ENTITY",
     "'{}' is not a valid ENTITY in ENTITIES"},
}};

// The single-value types: the check on the trimmed text and the message for a bad value.
struct ValueRule {
    BuiltinType type;
    bool (*valid)(std::string_view trimmed);
    std::string_view message;
};

bool valid_boolean(std::string_view t) {
    return t == "true" || t == "false" || t == "1" || t == "0";
}
bool valid_anyuri(std::string_view t) {
    return t.find(' ') == std::string_view::npos;
}
bool valid_date(std::string_view t) {
    return is_valid_date(t);
}
bool valid_time(std::string_view t) {
    return is_valid_time(t);
}

// Fixes the type as a template argument, so valid_integer fits the one-argument function pointer
// in ValueRule.
template <BuiltinType T>
bool valid_integer_of(std::string_view t) {
    return valid_integer(t, T);
}

// Partial dates first lose their zone.
template <bool (*Check)(std::string_view)>
bool without_zone(std::string_view t) {
    return Check(strip_timezone(t));
}

// One row per single-value type that has a lexical check. Float and double share a check and a
// message, as do NCName, ID and IDREF. Types absent from both this table and kTokenLists accept
// any text.
constexpr std::array<ValueRule, 38> kValueRules{{
    {BuiltinType::Boolean, valid_boolean, "'{}' is not a valid boolean"},
    {BuiltinType::Decimal, valid_decimal, "'{}' is not a valid decimal"},
    {BuiltinType::Float, valid_float, "'{}' is not a valid float/double"},
    {BuiltinType::Double, valid_float, "'{}' is not a valid float/double"},
    {BuiltinType::Integer, valid_integer_of<BuiltinType::Integer>, "'{}' is not a valid integer"},
    {BuiltinType::Long, valid_integer_of<BuiltinType::Long>, "'{}' is not a valid long"},
    {BuiltinType::Int, valid_integer_of<BuiltinType::Int>, "'{}' is not a valid int"},
    {BuiltinType::Short, valid_integer_of<BuiltinType::Short>, "'{}' is not a valid short"},
    {BuiltinType::Byte, valid_integer_of<BuiltinType::Byte>, "'{}' is not a valid byte"},
    {BuiltinType::NonNegativeInteger, valid_integer_of<BuiltinType::NonNegativeInteger>,
     "'{}' is not a valid nonNegativeInteger"},
    {BuiltinType::PositiveInteger, valid_integer_of<BuiltinType::PositiveInteger>,
     "'{}' is not a valid positiveInteger"},
    {BuiltinType::NonPositiveInteger, valid_integer_of<BuiltinType::NonPositiveInteger>,
     "'{}' is not a valid nonPositiveInteger"},
    {BuiltinType::NegativeInteger, valid_integer_of<BuiltinType::NegativeInteger>,
     "'{}' is not a valid negativeInteger"},
    {BuiltinType::UnsignedLong, valid_integer_of<BuiltinType::UnsignedLong>,
     "'{}' is not a valid unsignedLong"},
    {BuiltinType::UnsignedInt, valid_integer_of<BuiltinType::UnsignedInt>,
     "'{}' is not a valid unsignedInt"},
    {BuiltinType::UnsignedShort, valid_integer_of<BuiltinType::UnsignedShort>,
     "'{}' is not a valid unsignedShort"},
    {BuiltinType::UnsignedByte, valid_integer_of<BuiltinType::UnsignedByte>,
     "'{}' is not a valid unsignedByte"},
    {BuiltinType::DateTime, valid_datetime, "'{}' is not a valid dateTime"},
    {BuiltinType::Date, valid_date, "'{}' is not a valid date"},
    {BuiltinType::Time, valid_time, "'{}' is not a valid time"},
    {BuiltinType::Duration, valid_duration, "'{}' is not a valid duration"},
    {BuiltinType::GYear, without_zone<valid_gyear>, "'{}' is not a valid gYear"},
    {BuiltinType::GYearMonth, without_zone<valid_gyear_month>, "'{}' is not a valid gYearMonth"},
    {BuiltinType::GMonth, without_zone<valid_gmonth>, "'{}' is not a valid gMonth"},
    {BuiltinType::GMonthDay, without_zone<valid_gmonth_day>, "'{}' is not a valid gMonthDay"},
    {BuiltinType::GDay, without_zone<valid_gday>, "'{}' is not a valid gDay"},
    {BuiltinType::HexBinary, valid_hex_binary, "'{}' is not valid hexBinary"},
    {BuiltinType::Base64Binary, valid_base64, "'{}' is not valid base64Binary"},
    {BuiltinType::AnyURI, valid_anyuri, "'{}' is not a valid anyURI"},
    {BuiltinType::QName, valid_qname, "'{}' is not a valid QName"},
    {BuiltinType::Language, valid_language, "'{}' is not a valid language tag"},
    {BuiltinType::Name, is_valid_name, "'{}' is not a valid Name"},
    {BuiltinType::NCName, is_valid_ncname, "'{}' is not a valid NCName/ID/IDREF"},
    {BuiltinType::ID, is_valid_ncname, "'{}' is not a valid NCName/ID/IDREF"},
    {BuiltinType::IDREF, is_valid_ncname, "'{}' is not a valid NCName/ID/IDREF"},
    {BuiltinType::NMTOKEN, is_valid_nmtoken, "'{}' is not a valid NMTOKEN"},
    {BuiltinType::NOTATION, is_valid_ncname, "'{}' is not a valid NOTATION value"},
    {BuiltinType::ENTITY, is_valid_ncname, "'{}' is not a valid ENTITY value"},
}};

// A short initializer list would leave value-initialized rules behind: catch it here.
constexpr bool rules_complete() {
    // Also requires a non-empty max_positive in every integer range, so an integer row left short
    // fails the build too.
    for (const ValueRule& r : kValueRules)
        if (r.valid == nullptr || r.message.empty()) return false;
    for (const IntegerRange& r : kIntegerRanges)
        if (r.max_positive.empty()) return false;
    return true;
}
static_assert(rules_complete());

// Linear search used for both rule tables; returns a pointer into the static table, or null when
// the type has no row.
template <typename Table>
auto find_rule(const Table& table, BuiltinType type) -> decltype(&table[0]) {
    for (const auto& rule : table)
        if (rule.type == type) return &rule;
    return nullptr;
}

// The four XML white-space characters, used only by apply_whitespace_normalization; the other
// helpers use Unicode White_Space instead.
bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Built once at static initialization by copying the type column of kBuiltins, which the
// static_assert keeps in enum order.
const std::array<BuiltinType, kBuiltinTypeCount> kAllBuiltinTypes = [] {
    std::array<BuiltinType, kBuiltinTypeCount> all{};
    for (std::size_t i = 0; i < kBuiltins.size(); ++i) all[i] = kBuiltins[i].type;
    return all;
}();

std::string_view xsd_name(BuiltinType type) {
    return info(type).xsd_name;
}
std::string_view display_name(BuiltinType type) {
    return info(type).display_name;
}

// Linear, case-sensitive match on the XSD local name, so a prefixed name such as "xs:string" does
// not match.
std::optional<BuiltinType> builtin_from_xsd_name(std::string_view local_name) {
    for (const BuiltinInfo& b : kBuiltins)
        if (b.xsd_name == local_name) return b.type;
    return std::nullopt;
}

// Only string, anyType and anySimpleType preserve, and only normalizedString replaces. Every other
// built-in collapses, including token and the list types.
WhitespaceMode whitespace_for_type(BuiltinType type) {
    switch (type) {
        case BuiltinType::String:
        case BuiltinType::AnyType:
        case BuiltinType::AnySimpleType:
            return WhitespaceMode::Preserve;
        case BuiltinType::NormalizedString:
            return WhitespaceMode::Replace;
        default:
            return WhitespaceMode::Collapse;
    }
}

// Works byte by byte on the four XML space characters, so multibyte UTF-8 sequences pass through
// unchanged and NBSP is never touched.
std::string apply_whitespace_normalization(std::string_view text, WhitespaceMode mode) {
    if (mode == WhitespaceMode::Preserve) return std::string(text);
    std::string out;
    out.reserve(text.size());
    if (mode == WhitespaceMode::Replace) {
        for (char c : text) out += is_xml_space(c) ? ' ' : c;
        return out;
    }
    // Collapse writes a space only after a non-space. This drops leading white space and shrinks
    // each run to one space, and the single trailing space that may remain is removed below.
    // Example: tab, space, a, CR, LF, b, space gives "a b".
    for (char c : text) {
        if (!is_xml_space(c)) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Returns a view into text, so the result must not outlive it. Leading characters are decoded
// forward; trailing ones are found by stepping back over UTF-8 continuation bytes to a lead byte.
std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!unicode::is_white_space(utf8::decode_lossy(text, next))) break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the lead byte of the last character.
        std::size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        std::size_t next = lead;
        char32_t c = utf8::decode_lossy(text, next);
        // If decoding from that lead byte does not end exactly at end, the tail is not one
        // well-formed character, so trimming stops and leaves it in place.
        if (next != end || !unicode::is_white_space(c)) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

// Returns views into text, in order. piece_start is npos while between pieces, and a last piece
// with no white space after it is added after the loop.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    std::size_t piece_start = std::string_view::npos;
    while (i < text.size()) {
        std::size_t next = i;
        bool space = unicode::is_white_space(utf8::decode_lossy(text, next));
        if (space && piece_start != std::string_view::npos) {
            pieces.push_back(text.substr(piece_start, i - piece_start));
            piece_start = std::string_view::npos;
        } else if (!space && piece_start == std::string_view::npos) {
            piece_start = i;
        }
        i = next;
    }
    if (piece_start != std::string_view::npos) pieces.push_back(text.substr(piece_start));
    return pieces;
}

// Copies the original bytes of each character that is not white space, so its encoding stays as it
// was.
std::string remove_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        if (!unicode::is_white_space(utf8::decode_lossy(text, next)))
            out.append(text.substr(i, next - i));
        i = next;
    }
    return out;
}

// Counts one for each decode_lossy step, which moves i past one character.
std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) utf8::decode_lossy(text, i);
    return count;
}

bool is_valid_ncname(std::string_view text) {
    if (text.empty() || !is_name_start(text.front())) return false;
    for (char c : text.substr(1))
        if (!is_ncname_char(c)) return false;
    return true;
}

// Like an NCName, but ':' is allowed anywhere, including first.
bool is_valid_name(std::string_view text) {
    if (text.empty() || !(is_name_start(text.front()) || text.front() == ':')) return false;
    for (char c : text.substr(1))
        if (!is_ncname_char(c) && c != ':') return false;
    return true;
}

// Any NCName character or ':' in any position, so "1:a" and "-" pass; empty text fails.
bool is_valid_nmtoken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_ncname_char(c) && c != ':') return false;
    return true;
}

std::vector<std::string> builtin_value_messages(std::string_view value, BuiltinType type) {
    std::string normalized = apply_whitespace_normalization(value, whitespace_for_type(type));
    std::vector<std::string> messages;
    if (const TokenListRule* list = find_rule(kTokenLists, type)) {
        // A list is checked on its trimmed text, so Unicode white space that collapse kept, such
        // as NBSP, also surrounds and separates tokens.
        std::string_view trimmed = trim_white_space(normalized);
        if (trimmed.empty()) {
            messages.emplace_back(list->empty_message);
            return messages;
        }
        // The token views point into normalized, which lives until the function returns.
        for (std::string_view token : split_white_space(trimmed))
            if (!list->token_valid(token))
                messages.push_back(fmt::format(fmt::runtime(list->token_message), token));
        return messages;
    }
    const ValueRule* rule = find_rule(kValueRules, type);
    if (rule == nullptr) return messages;  // the string types and anyType take every text
    // Binary values may hold white space inside them, so all of it is removed. Other types are
    // only trimmed, and inner white space then fails their check.
    bool binary = type == BuiltinType::HexBinary || type == BuiltinType::Base64Binary;
    bool valid = binary ? rule->valid(remove_white_space(normalized))
                        : rule->valid(trim_white_space(normalized));
    // The message shows the normalized text rather than the trimmed one, so a Unicode space kept
    // by collapse appears in it.
    if (!valid) messages.push_back(fmt::format(fmt::runtime(rule->message), normalized));
    return messages;
}

// element_path gets only the element's local name and keeps its default when the node is not an
// element.
ValidationError finding_at(const Document& document, NodeId node, std::string message) {
    ValidationError error;
    error.message = std::move(message);
    error.line = document.node_line(node);
    error.column = document.node_column(node);
    if (const Element* element = document.element(node))
        error.element_path = std::string(element->name.local_name);
    return error;
}

void validate_builtin_value(std::string_view value, BuiltinType type, const Document& document,
                            NodeId node, std::vector<ValidationError>& findings) {
    // Each message becomes a separate finding at the same node; a valid value appends nothing.
    for (std::string& message : builtin_value_messages(value, type))
        findings.push_back(finding_at(document, node, std::move(message)));
}

std::uint64_t type_aware_length(std::string_view value, BuiltinType type, const Document& document,
                                NodeId node) {
    switch (type) {
        // Counts the trimmed local part in characters, plus the URI that a non-empty prefix
        // resolves to in scope at node; an unresolved or empty prefix adds nothing. Example:
        // "p:ab" with p bound to "urn:ab" gives 2 + 6 = 8.
        case BuiltinType::QName: {
            std::string_view trimmed = trim_white_space(value);
            std::size_t colon = trimmed.find(':');
            if (colon == std::string_view::npos) return count_characters(trimmed);
            std::uint64_t length = count_characters(trimmed.substr(colon + 1));
            std::string_view prefix = trimmed.substr(0, colon);
            if (!prefix.empty()) {
                NamespaceResolver resolver = build_resolver_for_node(document, node);
                if (auto uri = resolver.resolve(prefix)) length += count_characters(*uri);
            }
            return length;
        }
        // Decoded octets: after white space and padding are removed, every four characters give
        // three, by integer division. "QUJD" gives 4 * 3 / 4 = 3, and "QQ==" gives 2 * 3 / 4 = 1.
        case BuiltinType::Base64Binary: {
            std::string stripped = remove_white_space(value);
            std::size_t padding = 0;
            while (padding < stripped.size() && stripped[stripped.size() - 1 - padding] == '=')
                ++padding;
            return (stripped.size() - padding) * 3 / 4;
        }
        // Two hex digits per octet, counted on the trimmed text; an odd count rounds down, so
        // "abc" gives 1.
        case BuiltinType::HexBinary:
            return count_characters(trim_white_space(value)) / 2;
        // Other types count the characters of the value as given, untrimmed, so " a " is 3.
        default:
            return count_characters(value);
    }
}

}  // namespace pelvane::xml::xsd
