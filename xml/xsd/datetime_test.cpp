/*
 * Table-driven tests fixing the behaviour of the date and time helpers, including the lenient
 * inputs is_valid_time accepts. Each loop streams the input text, so a failing case names itself.
 */
#include "xml/xsd/datetime.hpp"

#include <gtest/gtest.h>

namespace pelvane::xml::xsd {
namespace {

TEST(DateTime, StripTimezone) {
    struct Case {
        std::string_view text;
        std::string_view stripped;
    };
    // "05:30" has fewer than six characters and "+5:30" has a one-digit hour, so neither loses a
    // zone.
    const Case cases[] = {
        {"2024-01-01Z", "2024-01-01"},
        {"10:00:00+05:30", "10:00:00"},
        {"10:00:00-99:99", "10:00:00"},  // not range-checked
        {"05:30", "05:30"},
        {"x+05:30", "x"},
        {"2024-01-01+5:30", "2024-01-01+5:30"},
        {"--05--", "--05--"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_timezone(c.text), c.stripped) << c.text;
}

TEST(DateTime, DaysInMonth) {
    EXPECT_EQ(max_days_for_month_year(1, 2023), 31u);
    EXPECT_EQ(max_days_for_month_year(4, 2023), 30u);
    // 2024 is a plain leap year; 1900 is a century year not divisible by 400; 2000 is divisible by
    // 400.
    EXPECT_EQ(max_days_for_month_year(2, 2024), 29u);
    EXPECT_EQ(max_days_for_month_year(2, 1900), 28u);
    EXPECT_EQ(max_days_for_month_year(2, 2000), 29u);
    EXPECT_EQ(max_days_for_month_year(0, 2000), 0u);
    EXPECT_EQ(max_days_for_month_year(13, 2000), 0u);
}

TEST(DateTime, NormalizeForComparison) {
    struct Case {
        std::string_view text;
        std::string_view normalized;
    };
    const Case cases[] = {
        {"12:00:00.500+00:00", "12:00:00.5Z"},
        {"10:00:00.000", "10:00:00"},
        {"10:00:00.", "10:00:00"},
        {"2020-01-01T00:00:00-00:00", "2020-01-01T00:00:00Z"},
        {"2020-01-01T00:00:00+01:00", "2020-01-01T00:00:00+01:00"},
        {"1.0", "1"},
        {"1.250", "1.25"},
        {"a.b", "ab"},
        {"v1.0.2.10", "v1.0.2.1"},  // only the last point's run
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_datetime_tz(c.text), c.normalized) << c.text;
}

TEST(DateTime, TimeReadsOnlyItsFirstThreeParts) {
    // Deliberately lenient past hh:mm:ss and the two second digits; stored results rely on it.
    struct Case {
        std::string_view text;
        bool valid;
    };
    // "10:00:00+25:99" passes because only the sign and colon of a zone are tested; "+0500" has no
    // colon, stays in the seconds text "00+0500" and fails the two-digit check.
    const Case cases[] = {
        {"10:00:00", true},       {"10:00:00:99", true},
        {"10:00:00.5x", true},    {"10:00:00.1.2", true},
        {"24:00:00", true},       {"24:00:00.000", true},
        {"24:00:00.001", false},  {"23:59:59.999Z", true},
        {"10:00:00+25:99", true}, {"10:00:00+0500", false},
        {"10:00:0", false},       {"10:00", false},
        {"ab:00:00", false},      {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_time(c.text), c.valid) << c.text;
}

TEST(DateTime, DateParts) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    // "-0004" is read as year 4, a leap year; "2024-01-01T" leaves day text "01T"; "+2024" is not
    // all digits; "2024-01-01-05:00" loses its offset before splitting.
    const Case cases[] = {
        {"2024-02-29", true},   {"-0004-02-29", true},      {"-2023-02-29", false},
        {"12024-06-30", true},  {"2024-06-31", false},      {"2024-00-10", false},
        {"2024-01-00", false},  {"2024-01-01-05:00", true}, {"2024--01-01", false},
        {"2024-01-01T", false}, {"--2024-01-01", false},    {"+2024-01-01", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_date(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace pelvane::xml::xsd
