/*
 * Tests of exact decimal comparison and its helpers, covering signed zeros, leading and trailing
 * zeros, numerals longer than any integer type, and the byte-by-byte fallback for non-numerals.
 */
#include "xml/xsd/decimal.hpp"

#include <gtest/gtest.h>

namespace pelvane::xml::xsd {
namespace {

constexpr auto kLess = std::strong_ordering::less;
constexpr auto kEqual = std::strong_ordering::equal;
constexpr auto kGreater = std::strong_ordering::greater;

TEST(CompareValues, DecimalArithmeticAndTextFallback) {
    struct Case {
        std::string_view a;
        std::string_view b;
        std::strong_ordering expected;
    };
    // "1e5" and "INF" are not numerals, so they compare by their first bytes: '1' < '2' and 'I' >
    // '1'.
    const Case cases[] = {
        {"9.99", "10", kLess},
        {"010", "10", kEqual},
        {"-0", "0.00", kEqual},
        {"+0", "-0.0", kEqual},
        {"-1", "0", kLess},
        {"0", "-0.5", kGreater},
        {"-2", "-10", kGreater},
        {"-10.5", "-10.25", kLess},
        {"1.5", "1.50", kEqual},
        {"1.05", "1.5", kLess},
        {".5", "0.4999", kGreater},
        {"1.", "1", kEqual},  // a numeral for comparison even though no valid decimal
        {" 5 ", "5", kEqual},
        {"123456789012345678901234567890123456789012", "2", kGreater},
        // Not numerals: texts as given, byte by byte.
        {"2019-12-31", "2020-01-01", kLess},
        {"1e5", "2", kLess},
        {"INF", "1", kGreater},
        {"b", "a", kGreater},
        {" a", "a", kLess},
        {"\u00e9", "z", kGreater},  // bytes compare unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_values(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(DecimalParts, SplitZeroAbs) {
    EXPECT_TRUE(is_decimal_string("+.5"));
    EXPECT_TRUE(is_decimal_string("5."));
    EXPECT_FALSE(is_decimal_string("."));
    EXPECT_FALSE(is_decimal_string("+"));
    EXPECT_FALSE(is_decimal_string("1.2.3"));
    EXPECT_FALSE(is_decimal_string("  "));
    DecimalParts p = split_decimal("12.340");
    EXPECT_EQ(p.integer, "12");
    EXPECT_EQ(p.fraction, "340");
    EXPECT_EQ(split_decimal("7").fraction, "");
    EXPECT_TRUE(is_zero(split_decimal("000.000")));
    // "." is no valid numeral, but it splits into two empty parts, and empty parts count as zero.
    EXPECT_TRUE(is_zero(split_decimal(".")));
    EXPECT_FALSE(is_zero(split_decimal("0.001")));
    // compare_abs ignores leading zeros of the integer part and pads the shorter fraction with
    // zeros.
    EXPECT_EQ(compare_abs(split_decimal("0012"), split_decimal("12.0")), kEqual);
    EXPECT_EQ(compare_abs(split_decimal("99"), split_decimal("100")), kLess);
}

}  // namespace
}  // namespace pelvane::xml::xsd
