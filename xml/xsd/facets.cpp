/*
 * Checks one text value against one schema facet and records a finding when the facet is broken.
 * facet_message handles values of atomic types, dispatching on the Facet variant through an
 * Overloaded visitor; list_facet_message handles list values, where the length facets count items.
 * validate_facet and validate_list_facet wrap these and push one ValidationError built by
 * finding_at. Enumeration equality depends on the built-in type, and compiled patterns live in one
 * process-wide cache shared by all calls.
 */
#include "xml/xsd/facets.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "xml/quote.hpp"
#include "xml/xsd/datetime.hpp"
#include "xml/xsd/decimal.hpp"
#include "xml/xsd_regex/regex.hpp"

namespace pelvane::xml::xsd {
namespace {

// Joins the lambdas passed to std::visit into one visitor; its template arguments are deduced from
// them by C++20 aggregate deduction.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The types whose texts carry zones or fractions of seconds.
bool is_datetime_type(BuiltinType type) {
    // Enumeration values of these types are compared after normalize_datetime_tz, so a "+00:00"
    // zone and a "Z" zone match.
    switch (type) {
        case BuiltinType::Duration:
        case BuiltinType::DateTime:
        case BuiltinType::Date:
        case BuiltinType::Time:
        case BuiltinType::GYear:
        case BuiltinType::GYearMonth:
        case BuiltinType::GMonth:
        case BuiltinType::GMonthDay:
        case BuiltinType::GDay:
            return true;
        default:
            return false;
    }
}

// decimal and the integers derived from it; float and double share their decimal numerals.
bool is_numeric_type(BuiltinType type) {
    // Relies on BuiltinType declaring Decimal through UnsignedByte as one contiguous run; an
    // enumerator added inside that run would count as numeric.
    auto index = static_cast<std::size_t>(type);
    return index >= static_cast<std::size_t>(BuiltinType::Decimal) &&
           index <= static_cast<std::size_t>(BuiltinType::UnsignedByte);
}

// Both sides are trimmed first. For a numeric type "1.50" matches "1.5" by value, but only when
// both are numerals; otherwise, and for every non-date, non-numeric type, the trimmed texts must
// be equal.
bool enumeration_value_equal(std::string_view allowed, std::string_view value, BuiltinType type) {
    std::string_view a = trim_white_space(allowed);
    std::string_view v = trim_white_space(value);
    if (is_datetime_type(type)) return normalize_datetime_tz(a) == normalize_datetime_tz(v);
    if (is_numeric_type(type) && is_decimal_string(a) && is_decimal_string(v))
        return compare_values(a, v) == 0;
    return a == v;
}

// Counts ASCII digits only: "-012.30" gives 5, because the sign and point do not count while
// leading and trailing zeros do.
std::size_t count_ascii_digits(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

xsd_regex::RegexCache& pattern_cache() {
    // A function-local static, created on first call and shared by every pattern check in the
    // process.
    static xsd_regex::RegexCache cache;
    return cache;
}

// A pattern that does not compile constrains nothing. A match whose step budget ran out is
// reported as undecided, never as a mismatch.
std::optional<std::string> pattern_message(std::string_view value, const std::string& pattern) {
    std::shared_ptr<const xsd_regex::CompileResult> compiled = pattern_cache().get(pattern);
    // A pattern that failed to compile yields no message, so the facet is ignored for this value.
    if (!compiled->has_value()) return std::nullopt;
    switch ((*compiled)->match(value)) {
        case xsd_regex::MatchResult::Match:
            return std::nullopt;
        case xsd_regex::MatchResult::NoMatch:
            return fmt::format("Value '{}' does not match pattern '{}'", value, pattern);
        case xsd_regex::MatchResult::Undecided:
            break;
    }
    return fmt::format(
        "Value '{}' could not be checked against pattern '{}' within the matching step budget",
        value, pattern);
}

// violates receives the ordering of the trimmed value against the bound and decides whether the
// facet is broken; the message is a runtime format string filled with the trimmed value, then the
// bound.
std::optional<std::string> range_message(std::string_view value, const std::string& bound,
                                         bool (*violates)(std::strong_ordering),
                                         std::string_view message) {
    std::string_view trimmed = trim_white_space(value);
    if (!violates(compare_values(trimmed, bound))) return std::nullopt;
    return fmt::format(fmt::runtime(message), trimmed, bound);
}

}  // namespace

// Builds "[", then each value quoted with control characters escaped and joined by ", ", then "]";
// an empty list gives "[]".
std::string render_allowed_list(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        append_debug_quoted(out, values[i], QuoteEscapes::Controls);
    }
    out += ']';
    return out;
}

bool enumeration_admits(const std::vector<std::string>& values, std::string_view value,
                        BuiltinType type) {
    // An empty value list admits nothing.
    return std::any_of(values.begin(), values.end(), [&](const std::string& allowed) {
        return enumeration_value_equal(allowed, value, type);
    });
}

// length is read only by the three length facets; the caller measures it.
std::optional<std::string> facet_message(std::string_view value, const Facet& facet,
                                         BuiltinType type, std::uint64_t length) {
    using std::nullopt;
    return std::visit(
        Overloaded{
            [&](const facet::MinLength& f) -> std::optional<std::string> {
                if (length >= f.count) return nullopt;
                return fmt::format("Value length {} is less than minLength {}", length, f.count);
            },
            [&](const facet::MaxLength& f) -> std::optional<std::string> {
                if (length <= f.count) return nullopt;
                return fmt::format("Value length {} exceeds maxLength {}", length, f.count);
            },
            [&](const facet::Length& f) -> std::optional<std::string> {
                if (length == f.count) return nullopt;
                return fmt::format("Value length {} does not match length {}", length, f.count);
            },
            [&](const facet::Pattern& f) { return pattern_message(value, f.pattern); },
            [&](const facet::Enumeration& f) -> std::optional<std::string> {
                if (enumeration_admits(f.values, value, type)) return nullopt;
                return fmt::format("'{}' is not one of the allowed values: {}", value,
                                   render_allowed_list(f.values));
            },
            [&](const facet::MinInclusive& f) {
                return range_message(
                    value, f.bound, [](std::strong_ordering o) { return o < 0; },
                    "Value '{}' is less than minInclusive {}");
            },
            [&](const facet::MaxInclusive& f) {
                return range_message(
                    value, f.bound, [](std::strong_ordering o) { return o > 0; },
                    "Value '{}' exceeds maxInclusive {}");
            },
            [&](const facet::MinExclusive& f) {
                // For minExclusive 5, the value "5" compares equal, o <= 0 holds and a message is
                // returned.
                return range_message(
                    value, f.bound, [](std::strong_ordering o) { return o <= 0; },
                    "Value '{}' is not greater than minExclusive {}");
            },
            [&](const facet::MaxExclusive& f) {
                return range_message(
                    value, f.bound, [](std::strong_ordering o) { return o >= 0; },
                    "Value '{}' is not less than maxExclusive {}");
            },
            [&](const facet::TotalDigits& f) -> std::optional<std::string> {
                // Digits are counted over the whole trimmed value, integer and fraction alike:
                // "012.50" against totalDigits 4 fails with 5.
                std::size_t digits = count_ascii_digits(trim_white_space(value));
                if (digits <= f.count) return nullopt;
                return fmt::format("Total digits {} exceeds totalDigits {}", digits, f.count);
            },
            [&](const facet::FractionDigits& f) -> std::optional<std::string> {
                std::string_view trimmed = trim_white_space(value);
                std::size_t point = trimmed.find('.');
                // A value without a point has no fraction digits and passes.
                if (point == std::string_view::npos) return nullopt;
                std::string_view fraction = trimmed.substr(point + 1);
                while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
                // Trailing zeros were just dropped, so "1.500" has one fraction digit and passes
                // fractionDigits 1.
                std::size_t digits = count_characters(fraction);
                if (digits <= f.count) return nullopt;
                return fmt::format("Fraction digits {} exceeds fractionDigits {}", digits, f.count);
            },
            [](const facet::WhiteSpace&) -> std::optional<std::string> { return nullopt; },
        },
        facet);
}

// For list values, length facets count items, pattern matches the whole list text, enumeration
// compares the items joined by single spaces, and every other facet passes.
std::optional<std::string> list_facet_message(std::size_t item_count, const Facet& facet,
                                              std::string_view list_text) {
    using std::nullopt;
    return std::visit(
        Overloaded{
            [&](const facet::MinLength& f) -> std::optional<std::string> {
                if (item_count >= f.count) return nullopt;
                return fmt::format("List has {} items, less than minLength {}", item_count,
                                   f.count);
            },
            [&](const facet::MaxLength& f) -> std::optional<std::string> {
                if (item_count <= f.count) return nullopt;
                return fmt::format("List has {} items, exceeds maxLength {}", item_count, f.count);
            },
            [&](const facet::Length& f) -> std::optional<std::string> {
                if (item_count == f.count) return nullopt;
                return fmt::format("List has {} items, expected length {}", item_count, f.count);
            },
            [&](const facet::Pattern& f) { return pattern_message(list_text, f.pattern); },
            [&](const facet::Enumeration& f) -> std::optional<std::string> {
                std::string joined;
                // Items are re-joined with single spaces, so "  a   b " becomes "a b" before an
                // exact text comparison; no type-aware equality applies here.
                for (std::string_view item : split_white_space(list_text)) {
                    if (!joined.empty()) joined += ' ';
                    joined.append(item);
                }
                if (std::find(f.values.begin(), f.values.end(), joined) != f.values.end())
                    return nullopt;
                return fmt::format("'{}' is not one of the allowed values: {}", joined,
                                   render_allowed_list(f.values));
            },
            [](const auto&) -> std::optional<std::string> { return nullopt; },
        },
        facet);
}

void validate_facet(std::string_view value, const Facet& facet, BuiltinType type,
                    const Document& document, NodeId node, std::vector<ValidationError>& findings) {
    // type_aware_length needs the document and node, so it runs only for length facets; other
    // facets get 0, which facet_message never reads. At most one finding is appended.
    bool measures_length = std::holds_alternative<facet::MinLength>(facet) ||
                           std::holds_alternative<facet::MaxLength>(facet) ||
                           std::holds_alternative<facet::Length>(facet);
    std::uint64_t length = measures_length ? type_aware_length(value, type, document, node) : 0;
    if (auto message = facet_message(value, facet, type, length))
        findings.push_back(finding_at(document, node, std::move(*message)));
}

void validate_list_facet(std::size_t item_count, const Facet& facet, std::string_view list_text,
                         const Document& document, NodeId node,
                         std::vector<ValidationError>& findings) {
    if (auto message = list_facet_message(item_count, facet, list_text))
        findings.push_back(finding_at(document, node, std::move(*message)));
}

}  // namespace pelvane::xml::xsd
