#include "xml/xsd/facets.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "xml/parser.hpp"

namespace pelvane::xml::xsd {
namespace {

using B = BuiltinType;

// One row of MessagesByKind; an empty message means validate_facet must report nothing for this
// value, facet and type.
struct FacetCase {
    std::string_view value;
    Facet facet;
    B type;
    std::string_view message;  // empty: satisfied
};

class Facets : public ::testing::Test {
  protected:
    void SetUp() override {
        // The root binds prefix p to urn:x, so a QName value "p:..." checked against v resolves to
        // that namespace; the QName length case depends on it.
        auto parsed = parse("<r xmlns:p='urn:x'><v/></r>");
        ASSERT_TRUE(parsed.has_value());
        document_ = std::make_unique<Document>(std::move(*parsed));
        // The first child of the root is the v element; every finding must be located there, which
        // check asserts.
        node_ = document_->children(*document_->document_element()).at(0);
    }

    // Runs validate_facet once and returns the messages in finding order, asserting each finding's
    // path and line on the way.
    std::vector<std::string> check(std::string_view value, const Facet& facet, B type) {
        std::vector<ValidationError> findings;
        validate_facet(value, facet, type, *document_, node_, findings);
        std::vector<std::string> messages;
        for (const ValidationError& f : findings) {
            EXPECT_EQ(f.element_path, "v");
            EXPECT_EQ(f.line, 1u);
            messages.push_back(f.message);
        }
        return messages;
    }

    std::unique_ptr<Document> document_;
    NodeId node_ = 0;
};

TEST_F(Facets, MessagesByKind) {
    using namespace facet;
    // Lengths count characters, not bytes: three two-byte UTF-8 letters pass maxLength 3. Binary
    // types count octets ("QUJD" gives 3, "0aff" gives 2), and QName "p:ab" counts local name plus
    // namespace, 2 + 5 = 7. Range bounds compare by value: "010" reaches 10, " 11 " is reported
    // trimmed, "-0" equals 0. totalDigits counts every digit as written ("0.50" gives 3, "007.50"
    // gives 5), while fractionDigits ignores trailing zeros ("1.50" passes 1).
    const FacetCase cases[] = {
        {"\u00e4\u00e4\u00e4", MaxLength{3}, B::String, ""},
        {"abcd", MaxLength{3}, B::String, "Value length 4 exceeds maxLength 3"},
        {"ab", MinLength{3}, B::String, "Value length 2 is less than minLength 3"},
        {"ab", Length{3}, B::String, "Value length 2 does not match length 3"},
        {"QUJD", Length{3}, B::Base64Binary, ""},
        {"0aff", Length{2}, B::HexBinary, ""},
        {"p:ab", Length{7}, B::QName, ""},  // "ab" plus "urn:x"
        {"a:b", MaxLength{2}, B::NOTATION, "Value length 3 exceeds maxLength 2"},
        {"9.99", MinInclusive{"10"}, B::Decimal, "Value '9.99' is less than minInclusive 10"},
        {"010", MinInclusive{"10"}, B::Decimal, ""},
        {" 11 ", MaxInclusive{"10"}, B::Decimal, "Value '11' exceeds maxInclusive 10"},
        {"10", MaxInclusive{"10.0"}, B::Decimal, ""},
        {"10", MinExclusive{"10"}, B::Integer, "Value '10' is not greater than minExclusive 10"},
        {"10.001", MinExclusive{"10"}, B::Decimal, ""},
        {"-0", MaxExclusive{"0"}, B::Integer, "Value '-0' is not less than maxExclusive 0"},
        {"-1", MaxExclusive{"0"}, B::Integer, ""},
        {"2019-12-31", MinInclusive{"2020-01-01"}, B::Date,
         "Value '2019-12-31' is less than minInclusive 2020-01-01"},
        {"0.50", TotalDigits{2}, B::Decimal, "Total digits 3 exceeds totalDigits 2"},
        {"007.50", TotalDigits{5}, B::Decimal, ""},
        {"007.50", TotalDigits{4}, B::Decimal, "Total digits 5 exceeds totalDigits 4"},
        {"1.50", FractionDigits{1}, B::Decimal, ""},
        {"1.25", FractionDigits{1}, B::Decimal, "Fraction digits 2 exceeds fractionDigits 1"},
        {"125", FractionDigits{0}, B::Decimal, ""},
        {"x", WhiteSpace{WhitespaceMode::Collapse}, B::String, ""},
    };
    for (const FacetCase& c : cases) {
        std::vector<std::string> messages = check(c.value, c.facet, c.type);
        if (c.message.empty()) {
            // The streamed message is built only when the expectation fails, so front() runs only
            // when messages is non-empty.
            EXPECT_TRUE(messages.empty()) << c.value << ": " << messages.front();
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{std::string(c.message)}) << c.value;
        }
    }
}

// Each case goes through enumeration_admits and through validate_facet, which must agree. Decimal
// "+01" equals "1.0" and integer "-0" equals "0", but dateTimes with different non-zero zones stay
// apart even at the same instant. Token " b " is trimmed and admitted, while string "a  b" is not
// collapsed to "a b".
TEST_F(Facets, EnumerationNormalizesOnlyWhereTheTypeGivesValuesMeaning) {
    struct Case {
        std::vector<std::string> allowed;
        std::string_view value;
        B type;
        bool admitted;
    };
    const Case cases[] = {
        {{"1.0"}, "1", B::Decimal, true},
        {{"1.0"}, "1.000", B::Decimal, true},
        {{"1.0"}, "+01", B::Decimal, true},
        {{"1"}, "-0", B::Integer, false},
        {{"0"}, "-0", B::Integer, true},
        {{"1.0"}, "1.5", B::Float, false},
        {{"2020-01-01T00:00:00Z"}, "2020-01-01T00:00:00+00:00", B::DateTime, true},
        {{"12:00:00.5Z"}, "12:00:00.500-00:00", B::Time, true},
        {{"PT1.5S"}, "PT1.50S", B::Duration, true},
        {{"--05Z"}, "--05+00:00", B::GMonth, true},
        {{"2020-01-01T00:00:00Z"}, "2020-01-01T01:00:00+01:00", B::DateTime, false},
        // Strings are texts: a point or a zone in them means nothing.
        {{"a.b"}, "ab", B::String, false},
        {{"1.0"}, "1", B::String, false},
        {{"v+00:00"}, "vZ", B::Token, false},
        {{"a", "b"}, " b ", B::Token, true},
        {{"a b"}, "a  b", B::String, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enumeration_admits(c.allowed, c.value, c.type), c.admitted)
            << c.value << " as " << xsd_name(c.type);
        bool passes = check(c.value, facet::Enumeration{c.allowed}, c.type).empty();
        EXPECT_EQ(passes, c.admitted) << c.value;
    }
    // The rejection message lists the allowed values in schema order, in the form
    // render_allowed_list produces.
    EXPECT_EQ(check("c", facet::Enumeration{{"a", "b"}}, B::String),
              std::vector<std::string>{"'c' is not one of the allowed values: [\"a\", \"b\"]"});
}

constexpr std::string_view kRunningTime = "[0-9][0-9]:[0-5][0-9]:[0-5][0-9]";
// The separator group lists each allowed punctuation mark as an alternative, with '.', '+' and '-'
// escaped.
constexpr std::string_view kTimecode =
    R"([0-2][0-9](:|/|;|,|\.|\+|\-)[0-5][0-9](:|/|;|,|\.|\+|\-)[0-5][0-9](:|/|;|,|\.|\+|\-)[0-5][0-9])";

// A pattern must match the whole value: a trailing space or a missing fourth group fails. The
// class [0-9] takes ASCII digits only, so Arabic-Indic digits fail.
TEST_F(Facets, PatternsOfThePlaylistSchema) {
    struct Case {
        std::string_view pattern;
        std::string_view value;
        bool matches;
    };
    const Case cases[] = {
        {kRunningTime, "01:30:00", true},
        {kRunningTime, "99:59:59", true},
        {kRunningTime, "1:30:00", false},
        {kRunningTime, "01:60:00", false},
        {kRunningTime, "01:30:00 ", false},  // the value as given: no trimming for a string
        {kRunningTime, "01-30-00", false},
        {kRunningTime, "\u0661\u0662:30:00", false},  // ASCII digits only
        {kTimecode, "01:00:00:00", true},
        {kTimecode, "23;59;59;29", true},
        {kTimecode, "01:02/03.04", true},
        {kTimecode, "10+00-00,00", true},
        {kTimecode, "30:00:00:00", false},
        {kTimecode, "01:00:00", false},
        {kTimecode, "01_00_00_00", false},
        {kTimecode, "01:00:00:60", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages =
            check(c.value, facet::Pattern{std::string(c.pattern)}, B::String);
        if (c.matches) {
            EXPECT_TRUE(messages.empty()) << c.value;
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{fmt::format(
                                    "Value '{}' does not match pattern '{}'", c.value, c.pattern)})
                << c.value;
        }
    }
}

// Unbalanced groups or brackets, an inverted repeat and a dangling backslash all fail to compile,
// and then no finding is produced at all.
TEST_F(Facets, PatternThatDoesNotCompileConstrainsNothing) {
    for (std::string_view pattern : {"a{2,1}", "(a", "[a", "a\\"})
        EXPECT_TRUE(check("anything", facet::Pattern{std::string(pattern)}, B::String).empty())
            << pattern;
}

// "(a*){1000000000}" answers within the budget both ways: 20000 a's match, and a trailing b gives
// exactly one finding. "(a|aa){1000}" over 2000 a's exhausts the budget, and that message must
// read differently from a plain mismatch.
TEST_F(Facets, SpentStepBudgetIsUndecidedNotAMismatch) {
    // A repeat that reaches its fixed point early still answers.
    std::string long_a(20000, 'a');
    EXPECT_TRUE(check(long_a, facet::Pattern{"(a*){1000000000}"}, B::String).empty());
    EXPECT_EQ(check(long_a + "b", facet::Pattern{"(a*){1000000000}"}, B::String).size(), 1u);
    // Each exact round keeps about half the positions alive: quadratic work, beyond the budget.
    std::string pattern = "(a|aa){1000}";
    std::string value(2000, 'a');
    std::vector<std::string> messages = check(value, facet::Pattern{pattern}, B::String);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], fmt::format("Value '{}' could not be checked against pattern '{}' "
                                       "within the matching step budget",
                                       value, pattern));
    EXPECT_EQ(messages[0].find("does not match"), std::string::npos);
    EXPECT_EQ(messages[0].find("not match pattern"), std::string::npos);
}

// A list's pattern sees the whole list text, spaces included, so "[a-z]+" rejects "ab cd". A
// pattern that fails to compile gives no message here either.
TEST(ListFacets, PatternAppliesToTheWholeListText) {
    EXPECT_EQ(list_facet_message(2, facet::Pattern{"[a-z]+"}, "ab cd"),
              "Value 'ab cd' does not match pattern '[a-z]+'");
    EXPECT_EQ(list_facet_message(2, facet::Pattern{"[a-z]+( [a-z]+)*"}, "ab cd"), std::nullopt);
    EXPECT_EQ(list_facet_message(2, facet::Pattern{"("}, "ab cd"), std::nullopt);
}

TEST(AllowedList, Rendering) {
    struct Case {
        std::vector<std::string> values;
        std::string_view rendered;
    };
    const Case cases[] = {
        {{"a", "b"}, R"(["a", "b"])"},
        {{}, "[]"},
        {{""}, R"([""])"},
        {{"say \"hi\"", "back\\slash"}, R"(["say \"hi\"", "back\\slash"])"},
        {{"t\tn\nr\r"}, R"(["t\tn\nr\r"])"},
        {{std::string("\x01\x7f", 2), "\u0085"}, R"(["\u{1}\u{7f}", "\u{85}"])"},
        {{"\u00e9'"}, "[\"\u00e9'\"]"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_allowed_list(c.values), c.rendered);
}

// Length facets count items; enumeration compares the whole list text verbatim, so "a  b" differs
// from "a b" and "1" from "1.0". Range and digit facets give no message on a list.
TEST(ListFacets, CountsEnumerationAndOthers) {
    using namespace facet;
    struct Case {
        std::size_t items;
        Facet facet;
        std::string_view text;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {3, MaxLength{2}, "a b c", "List has 3 items, exceeds maxLength 2"},
        {1, MinLength{2}, "a", "List has 1 items, less than minLength 2"},
        {2, Length{3}, "a b", "List has 2 items, expected length 3"},
        {3, Length{3}, "a b c", std::nullopt},
        {2, Enumeration{{"a b", "c"}}, "a b", std::nullopt},
        {2, Enumeration{{"a  b"}}, "a b", "'a b' is not one of the allowed values: [\"a  b\"]"},
        {1, Enumeration{{"1"}}, "1.0", "'1.0' is not one of the allowed values: [\"1\"]"},
        {2, MaxInclusive{"0"}, "5 6", std::nullopt},
        {2, TotalDigits{0}, "5 6", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list_facet_message(c.items, c.facet, c.text), c.message) << c.text;
}

}  // namespace
}  // namespace pelvane::xml::xsd
