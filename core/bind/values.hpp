// Value readers of the binding: text, integers and booleans with their exact texts, presence
// flags, and `adapt`, which plugs a text-to-value function (such as a lenient reader) in.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/bind/bind_error.hpp"
#include "core/bind/source.hpp"

namespace pelvane::bind {

inline constexpr std::string_view kIntegerEmpty = "cannot parse integer from empty string";
inline constexpr std::string_view kIntegerInvalidDigit = "invalid digit found in string";
inline constexpr std::string_view kIntegerTooLarge = "number too large to fit in target type";
inline constexpr std::string_view kIntegerTooSmall = "number too small to fit in target type";

template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// Decimal digits with an optional leading "+" ("-" too for signed types), nothing else.
template <Integer T>
constexpr std::expected<T, std::string_view> parse_integer(std::string_view text) {
    if (text.empty()) return std::unexpected(kIntegerEmpty);
    bool negative = false;
    std::string_view digits = text;
    if (text[0] == '+' || text[0] == '-') {
        if (text.size() == 1) return std::unexpected(kIntegerInvalidDigit);
        if (text[0] == '+') {
            digits.remove_prefix(1);
        } else if constexpr (std::is_signed_v<T>) {
            negative = true;
            digits.remove_prefix(1);
        }
    }
    T value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(kIntegerInvalidDigit);
        T digit = static_cast<T>(c - '0');
        bool overflow = __builtin_mul_overflow(value, T{10}, &value);
        if (!overflow) {
            overflow = negative ? __builtin_sub_overflow(value, digit, &value)
                                : __builtin_add_overflow(value, digit, &value);
        }
        if (overflow) return std::unexpected(negative ? kIntegerTooSmall : kIntegerTooLarge);
    }
    return value;
}

// "true", "1", "True", "TRUE", "t", "Yes", "YES", "yes", "y" and their false counterparts.
std::optional<bool> parse_boolean(std::string_view text);

// The member's text as it stands.
std::expected<std::string, BindError> read_text(const Source& source);

template <Integer T>
std::expected<T, BindError> read_integer(const Source& source) {
    auto text = source.text();
    if (!text) return std::unexpected(std::move(text.error()));
    auto value = parse_integer<T>(*text);
    if (!value)
        return std::unexpected(
            source.located(BindError::invalid_value(std::string(value.error()))));
    return *value;
}

// Fails with "Invalid boolean value '{}'".
std::expected<bool, BindError> read_boolean(const Source& source);

// True whenever the member occurs; its content is not looked at.
std::expected<bool, BindError> read_presence(const Source& source);

namespace detail {

template <typename T>
struct ExpectedTraits {
    static constexpr bool is_expected = false;
    using value_type = T;
};
template <typename T, typename E>
struct ExpectedTraits<std::expected<T, E>> {
    static constexpr bool is_expected = true;
    using value_type = T;
};

template <auto F>
auto adapted(const Source& source) {
    using Result = std::invoke_result_t<decltype(F), std::string_view>;
    using Value = typename ExpectedTraits<Result>::value_type;
    using Out = std::expected<Value, BindError>;
    auto text = source.text();
    if (!text) return Out(std::unexpected(std::move(text.error())));
    if constexpr (ExpectedTraits<Result>::is_expected) {
        auto value = F(std::string_view(*text));
        if (!value) {
            return Out(
                std::unexpected(source.located(BindError::invalid_value(value.error().message()))));
        }
        return Out(std::move(*value));
    } else {
        return Out(F(std::string_view(*text)));
    }
}

}  // namespace detail

// A Source reader made from a function of the member's text. F returns a value, an optional
// value (absent stays absent), or a std::expected whose error has `std::string message() const`
// (its message becomes an InvalidValue error). Example:
// `bind::adapt<types::de_optional_edit_rate>`.
template <auto F>
inline constexpr auto adapt = &detail::adapted<F>;

}  // namespace pelvane::bind
