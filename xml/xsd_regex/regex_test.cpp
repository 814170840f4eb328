// Compile errors, matching, classes and the step budget of the XSD regular-expression engine.
#include "xml/xsd_regex/regex.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "xml/utf8.hpp"

namespace pelvane::xml::xsd_regex {
namespace {

// For n = 64 the pattern "((...(a)...))" is accepted; for n = 65 it fails with GroupDepth.
std::string nested_groups(int n) {
    return std::string(n, '(') + "a" + std::string(n, ')');
}

// n classes, each subtracting the next: [a-z-[b-z-[c-z ... ]]]
std::string nested_subtractions(int n) {
    // For n = 1 this gives "[a-z-[a-z]]": n subtractions and n + 1 closing brackets.
    std::string s = "[a-z";
    for (int i = 0; i < n; ++i) s += "-[a-z";
    return s + std::string(n + 1, ']');
}

TEST(XsdRegexCompile, ErrorMessages) {
    struct Case {
        std::string pattern;
        RegexErrorKind kind;
        std::string message;
    };
    const Case cases[] = {
        {"a\\", RegexErrorKind::EndAfterBackslash, "Unexpected end of pattern after '\\'"},
        {"\\p", RegexErrorKind::ExpectedBraceAfterP, "Expected '{' after \\p or \\P"},
        {"\\Pa", RegexErrorKind::ExpectedBraceAfterP, "Expected '{' after \\p or \\P"},
        {"\\p{Lu", RegexErrorKind::ExpectedBraceAfterName, "Expected '}' after property name"},
        {"[\\p{Lu]", RegexErrorKind::ExpectedBraceAfterName, "Expected '}' after property name"},
        {nested_groups(65), RegexErrorKind::GroupDepth,
         "Pattern group nesting exceeds maximum depth of 64"},
        {"(a", RegexErrorKind::ExpectedParen, "Expected ')'"},
        {"((a)|b", RegexErrorKind::ExpectedParen, "Expected ')'"},
        {"a{", RegexErrorKind::ExpectedNumber, "Expected number in quantifier"},
        {"a{,2}", RegexErrorKind::ExpectedNumber, "Expected number in quantifier"},
        {"a{2,x}", RegexErrorKind::ExpectedNumber, "Expected number in quantifier"},
        {"a{18446744073709551616}", RegexErrorKind::InvalidNumber,
         "Invalid number: 18446744073709551616"},
        {"a{1,99999999999999999999}", RegexErrorKind::InvalidNumber,
         "Invalid number: 99999999999999999999"},
        {"a{2", RegexErrorKind::ExpectedCommaOrBrace, "Expected ',' or '}' in quantifier"},
        {"a{2x}", RegexErrorKind::ExpectedCommaOrBrace, "Expected ',' or '}' in quantifier"},
        {"a{2,3", RegexErrorKind::ExpectedBraceAfterCount, "Expected '}' after quantifier"},
        {"a{2,3,}", RegexErrorKind::ExpectedBraceAfterCount, "Expected '}' after quantifier"},
        {"a{3,2}", RegexErrorKind::MaxBelowMin, "Quantifier {3,2} has max < min"},
        {"a)", RegexErrorKind::UnexpectedChar, "Unexpected character ')' at position 1"},
        {"\u00e9)b", RegexErrorKind::UnexpectedChar, "Unexpected character ')' at position 1"},
        {"[a-[b]", RegexErrorKind::ExpectedBracket, "Expected ']' to close character class"},
        {"[a-[b]c]", RegexErrorKind::ExpectedBracket, "Expected ']' to close character class"},
        {nested_subtractions(65), RegexErrorKind::SubtractionDepth,
         "Character-class subtraction nesting exceeds maximum depth of 64"},
        {"[ab", RegexErrorKind::EndInClass, "Unexpected end of character class"},
        {"[a-", RegexErrorKind::EndInClass, "Unexpected end of character class"},
        {"[", RegexErrorKind::EndInClass, "Unexpected end of character class"},
        {"[a\\", RegexErrorKind::EndAfterBackslashInClass,
         "Unexpected end after '\\' in character class"},
        {"[\\p]", RegexErrorKind::ExpectedBraceAfterPInClass,
         "Expected '{' after \\p or \\P in character class"},
    };
    // ASSERT_FALSE stops at the first pattern that compiles, before error() is read on a success
    // value.
    for (const Case& c : cases) {
        auto re = XsdRegex::compile(c.pattern);
        ASSERT_FALSE(re) << c.pattern;
        EXPECT_EQ(re.error().kind, c.kind) << c.pattern;
        EXPECT_EQ(re.error().message(), c.message) << c.pattern;
    }
}

// 64 nested groups or 64 subtractions are accepted alone. Inside one group, 63 subtractions fit
// but 64 do not, so both kinds of nesting count toward the same 64 limit.
TEST(XsdRegexCompile, DepthLimits) {
    EXPECT_TRUE(XsdRegex::compile(nested_groups(64)));
    EXPECT_TRUE(XsdRegex::compile(nested_subtractions(64)));
    // A class counts its subtractions from the group depth where it stands.
    EXPECT_TRUE(XsdRegex::compile("(" + nested_subtractions(63) + ")"));
    auto deep = XsdRegex::compile("(" + nested_subtractions(64) + ")");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, RegexErrorKind::SubtractionDepth);
}

// An empty matching text marks a case where no text matches; only the not_matching text is checked
// for it.
TEST(XsdRegexCompile, LenientReadings) {
    // Each compiles where XSD 1.0 would reject the pattern; the matches show how it is read.
    struct Case {
        const char* pattern;
        const char* matching;
        const char* not_matching;
    };
    // "[^[a]]" reads as the class [^[a] followed by a literal "]", so "b]" matches and "a]" does
    // not. "[a-d-b]" holds a-d, a hyphen and b.
    const Case cases[] = {
        {"\\A\\x41", "Ax41", "A"},  // unknown escapes stand for their letter
        {"?a", "?a", "a"},          // a quantifier where an atom is expected is literal
        {"{1}a", "{1}a", "a"},
        {"a**", "aaa*", "aaa"},  // a second quantifier is a literal
        {"a+?", "aa?", "aa"},
        {"a]", "a]", "a"},
        {"[^[a]]", "b]", "a]"},  // "[" inside a class is literal
        {"a[]b", "", "ab"},      // the empty class matches nothing
        {"a[^]b", "axb", "ab"},  // negated, it matches every code point
        {"[a-d-b]", "-", "e"},   // hyphen after a range is literal
        {"[z-a]", "", "a"},      // a reversed range matches nothing
        {"[a-\\d]", "-", "b"},   // "-" before a multi-character escape is literal
        {"\\p{Foo}", "", "a"},
        {"\\P{Foo}", "\u00e9", ""},
        {"\\p{IsNoSuchBlock}", "", "a"},
    };
    for (const Case& c : cases) {
        auto re = XsdRegex::compile(c.pattern);
        ASSERT_TRUE(re) << c.pattern << ": " << re.error().message();
        if (*c.matching) {
            EXPECT_TRUE(re->is_match(c.matching)) << c.pattern;
        }
        EXPECT_FALSE(re->is_match(c.not_matching)) << c.pattern;
    }
}

// Checks the parsed tree rather than the matches. "a**" is a repeat of 'a' followed by a literal
// '*'. In "[\d-z]" the hyphen is its own member. "x{3,}" has no max.
TEST(XsdRegexCompile, TreeShapes) {
    auto re = XsdRegex::compile("a**");
    ASSERT_TRUE(re);
    const auto* seq = std::get_if<RegexNode::Sequence>(&re->root().value);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->items.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<RegexNode::Repeat>(seq->items[0].value));
    EXPECT_TRUE(std::holds_alternative<RegexNode::Char>(seq->items[1].value));

    re = XsdRegex::compile("[\\d-z]");
    ASSERT_TRUE(re);
    const auto& cls = std::get<RegexNode::Class>(re->root().value).cls;
    ASSERT_EQ(cls.members.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<ClassMember::Escape>(cls.members[0].value));
    EXPECT_EQ(std::get<ClassMember::Char>(cls.members[1].value).c, U'-');
    EXPECT_EQ(std::get<ClassMember::Char>(cls.members[2].value).c, U'z');

    re = XsdRegex::compile("x{3,}");
    ASSERT_TRUE(re);
    const auto& rep = std::get<RegexNode::Repeat>(re->root().value);
    EXPECT_EQ(rep.min, 3u);
    EXPECT_FALSE(rep.max.has_value());
}

// Each pattern must match the whole text or not at all. "((a{2}){3}){2}" needs 2 x 3 x 2 = 12 a's.
// "(a?b?){2}c" fails on "ababac" because that would take three rounds. "[^\P{Foo}]" matches
// nothing, since \P of an unknown name matches everything.
TEST(XsdRegexMatch, EdgeCases) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"|a", "", true},
        {"|a", "a", true},
        {"|a", "b", false},
        {"a{2,3}", "a", false},
        {"a{2,3}", "aa", true},
        {"a{2,3}", "aaa", true},
        {"a{2,3}", "aaaa", false},
        {"a{0}", "", true},
        {"a{0}", "a", false},
        {"a{3,}", "aa", false},
        {"a{3,}", "aaa", true},
        {"a{3,}", "aaaaaaa", true},
        {"a{0,0}b", "b", true},
        {".", "\n", false},
        {".", "\r", false},
        {".", "\t", true},
        {".", "\u00e9", true},  // one code point, two bytes
        {"..", "\u00e9", false},
        {"\\d", "\u0661", false},
        {"\\p{Nd}", "\u0661", true},
        {"\\D", "\u0661", true},
        {"[a-z-[aeiou]]", "b", true},
        {"[a-z-[aeiou]]", "a", false},
        {"[^a-z]", "A", true},
        {"[^a-z]", "q", false},
        {"[z-a]", "a", false},
        {"[z-a]", "z", false},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[\\d-z]", "-", true},
        {"[\\d-z]", "5", true},
        {"[\\d-z]", "z", true},
        {"[\\d-z]", "m", false},
        {"\\p{Lu}", "A", true},
        {"\\p{Lu}", "a", false},
        {"\\P{Lu}", "a", true},
        {"\\P{Lu}", "A", false},
        {"\\p{IsBasicLatin}", "A", true},
        {"\\p{IsBasicLatin}", "\u00e9", false},
        {"\\p{Foo}", "a", false},
        {"\\P{Foo}", "\u4e00", true},
        {"[^\\P{Foo}]", "a", false},
        {"a|b|c", "b", true},
        {"(ab|a)(bc|c)", "abc", true},
        {"(a|ab)(c|bcd)", "abcd", true},
        {"(a*)*b", "aaab", true},
        {"(a*)+", "", true},
        {"(a|aa)*b", "aaaaab", true},
        {"(a|aa)*b", "aaaaa", false},
        {"((a{2}){3}){2}", "aaaaaaaaaaaa", true},  // twelve
        {"((a{2}){3}){2}", "aaaaaaaaaaa", false},  // eleven
        {"(a?){3}", "aa", true},
        {"(a?){3}", "aaaa", false},
        {"(a?b?){2}c", "ababac", false},
        {"(a?b?){2}c", "abac", true},
        {"(a?b?){2}c", "c", true},
        {"\\n\\r\\t", "\n\r\t", true},
        {"\\s+", " \t\r\n", true},
        {"\\s", "\u3000", false},
        {"\\w", "_", true},
        {"\\w", "\u0301", false},  // a combining mark is not a word character here
        {"\\W", "-", true},
        {"\\i\\c*", ":a-1.\u00b7", true},
        {"\\i", "1", false},
        {"\\I", "1", true},
        {"\\C", " ", true},
        {"[\\s\\S]", "\n", true},
        {"\\^\\$\\.\\\\", "^$.\\", true},
        {"$^", "$^", true},  // anchors are ordinary characters
        {"\\p{IsGreek}", "\u03b1", true},
        {"\\p{IsGreekandCoptic}", "\u03b1", true},
        {"\\p{IsCJKUnifiedIdeographsExtensionB}", "\U00020001", true},
        {"\\p{isBasicLatin}", "a", false},  // names are compared exactly
        {"\\p{lu}", "A", false},
        {"[\\P{IsBasicLatin}]", "\u00e9", true},
        {"[\\P{IsBasicLatin}]", "A", false},
        {"[a\\P{Foo}]", "\u4e00", true},
        {"[a\\P{Lu}]", "B", false},
        {"[a\\P{Lu}\\p{Lu}]", "B", true},
        {"[a-fd-kx]", "j", true},
        {"[a-fd-kx]", "l", false},
        {"[\\d\\s\\d]", " ", true},
    };
    for (const Case& c : cases) {
        auto re = XsdRegex::compile(c.pattern);
        ASSERT_TRUE(re) << c.pattern << ": " << re.error().message();
        EXPECT_EQ(re->is_match(c.text), c.match) << "/" << c.pattern << "/ on '" << c.text << "'";
    }
}

// The members run from U+0100 to U+D7FE in steps of 2, which is 27,520 single code points. They
// stop below the surrogates, and none are adjacent, so every member stays its own span. The even
// texts match, while U+4E01 and 'a' fall in gaps.
TEST(XsdRegexMatch, LargeClasses) {
    // Every other code point from U+0100 to U+FFFF, written one by one.
    std::string members;
    for (char32_t c = 0x100; c < 0xD800; c += 2) utf8::append(members, c);
    auto re = XsdRegex::compile("[" + members + "]+");
    ASSERT_TRUE(re);
    std::string even, odd;
    for (char32_t c : {0x100, 0x4E00, 0xD7FE}) utf8::append(even, c);
    for (char32_t c : {0x100, 0x4E01}) utf8::append(odd, c);
    EXPECT_TRUE(re->is_match(even));
    EXPECT_FALSE(re->is_match(odd));
    EXPECT_FALSE(re->is_match("a"));
}

// For each name, \p{name} must match in and not out, and \P{name} the reverse. So each case checks
// both signs of the same test.
TEST(XsdRegexMatch, CategoriesAndProperties) {
    struct Case {
        const char* name;
        char32_t in;
        char32_t out;
    };
    const Case cases[] = {
        {"L", 0x064B, U'1'},   // a mark with the Alphabetic property counts as a letter
        {"Lu", 0x2160, U'a'},  // by the Uppercase property
        {"Ll", 0x00AA, U'A'},
        {"Lt", 0x01C5, U'A'},
        {"Lm", 0x02B0, U'a'},
        {"Lo", 0x05D0, U'a'},
        {"M", 0x20DD, U'a'},
        {"Mn", 0x0301, 0x0903},
        {"Mc", 0x0903, 0x0301},
        {"Me", 0xA670, 0x0301},
        {"N", 0x2160, U'a'},
        {"Nd", U'7', 0x2160},
        {"Nd", 0x1D7CE, U'a'},  // outside the BMP too
        {"Nl", 0x2160, U'7'},
        {"No", 0x00B2, U'7'},
        {"P", U'!', U'a'},
        {"Pc", 0x2054, U'-'},
        {"Pd", 0x2E17, U'_'},
        {"Ps", U'(', U')'},
        {"Pe", U')', U'('},
        {"Pi", 0x2E1C, 0x00BB},
        {"Pf", 0x00BB, 0x00AB},
        {"Po", U'!', U'('},
        {"S", U'$', U'a'},
        {"Sm", 0x2200, 0x2044},  // whole blocks only: U+2044 is not in the list
        {"Sc", 0x20AC, U'a'},
        {"Sk", U'^', U'a'},
        {"So", 0x2603, 0x1F600},
        {"Z", 0x2028, U'a'},
        {"Zs", 0x3000, U'\t'},
        {"Zl", 0x2028, 0x2029},
        {"Zp", 0x2029, 0x2028},
        {"C", 0x00AD, U'a'},
        {"Cc", 0x009F, 0x00A0},
        {"Cf", 0xFEFF, U'a'},
        {"Co", 0x100000, 0xD7FF},
        {"Cn", 0x0378, U'a'},
        {"IsTags", 0xE0001, U'a'},
        {"IsSpecials", 0xFFFD, 0xFFFE},
        {"IsLatin-1Supplement", 0x00E9, U'a'},
    };
    for (const Case& c : cases) {
        auto re = XsdRegex::compile(std::string("\\p{") + c.name + "}");
        auto not_re = XsdRegex::compile(std::string("\\P{") + c.name + "}");
        ASSERT_TRUE(re && not_re) << c.name;
        std::string in, out;
        utf8::append(in, c.in);
        utf8::append(out, c.out);
        EXPECT_TRUE(re->is_match(in)) << c.name << " U+" << std::hex << unsigned(c.in);
        EXPECT_FALSE(re->is_match(out)) << c.name << " U+" << std::hex << unsigned(c.out);
        EXPECT_FALSE(not_re->is_match(in)) << c.name;
        EXPECT_TRUE(not_re->is_match(out)) << c.name;
    }
}

// In running_time, hours run 00 to 99 and minutes and seconds 00 to 59. [0-9] is ASCII only, so
// U+0661 fails. In timecode, each separator is chosen on its own from seven characters, and the
// first digit is 0 to 2, so "29" passes and "30" fails.
TEST(XsdRegexMatch, CplPatterns) {
    auto running_time = XsdRegex::compile("[0-9][0-9]:[0-5][0-9]:[0-5][0-9]");
    auto timecode = XsdRegex::compile(
        "[0-2][0-9](:|/|;|,|\\.|\\+|\\-)[0-5][0-9](:|/|;|,|\\.|\\+|\\-)[0-5][0-9](:|/|;|,|\\.|"
        "\\+|\\-)[0-5][0-9]");
    ASSERT_TRUE(running_time && timecode);
    for (const char* ok : {"00:00:00", "99:59:59", "01:30:05"})
        EXPECT_TRUE(running_time->is_match(ok)) << ok;
    for (const char* bad : {"", "1:00:00", "00:60:00", "00:00:60", "00:00:00 ", " 00:00:00",
                            "00-00-00", "00:00:0\u0661", "000:00:00", "00:00"})
        EXPECT_FALSE(running_time->is_match(bad)) << bad;
    for (const char* ok :
         {"00:00:00:00", "23:59:59:59", "29;59;59;59", "10/20,30.40", "01+02-03:04", "12:34:56;07"})
        EXPECT_TRUE(timecode->is_match(ok)) << ok;
    for (const char* bad : {"30:00:00:00", "00:60:00:00", "00:00:00", "00:00:00:00:00",
                            "00_00_00_00", "00::00:00:00", "0:00:00:00", "00:00:00:0a"})
        EXPECT_FALSE(timecode->is_match(bad)) << bad;
}

// 10,000 x 100 is exactly 1,000,000, and 20,000 gives 2,000,000. UINT64_MAX / 100 + 1 times 100
// would overflow, so the result saturates.
TEST(XsdRegexBudget, Limits) {
    EXPECT_EQ(step_limit_for(0), 1'000'000u);
    EXPECT_EQ(step_limit_for(10'000), 1'000'000u);
    EXPECT_EQ(step_limit_for(20'000), 2'000'000u);
    EXPECT_EQ(step_limit_for(UINT64_MAX / 100 + 1), UINT64_MAX);
}

// The text is 20,000 a's, so the budget is 2,000,000, and fewer than 10 steps per code point means
// fewer than 200,000 steps. A huge count with a nullable body must still settle quickly.
TEST(XsdRegexBudget, FixedPointEndsHugeCounts) {
    // Once a round reaches no new end position the repeat is done, whatever its count.
    const std::u32string long_text(20'000, U'a');
    for (const char* pattern :
         {"(a*){1000000000}", "(a*){1000000000,}", "(a?){1000000000}", "((a*)*){5,1000000000}b?"}) {
        auto re = XsdRegex::compile(pattern);
        ASSERT_TRUE(re) << pattern;
        MatchOutcome out = re->match_code_points(long_text, step_limit_for(long_text.size()));
        EXPECT_EQ(out.result, MatchResult::Match) << pattern;
        EXPECT_LT(out.steps, 10 * long_text.size()) << pattern;
    }
    // The text has no 'b', so the answer is a decided NoMatch rather than Undecided.
    auto re = XsdRegex::compile("(a*){1000000000}b");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->match_code_points(long_text, step_limit_for(long_text.size())).result,
              MatchResult::NoMatch);
    // A non-empty body runs out of text: the count is never walked.
    re = XsdRegex::compile("a{1000000000}");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->match_code_points(long_text, step_limit_for(long_text.size())).result,
              MatchResult::NoMatch);
}

// match() on 2,000 code points gets max(200,000, 1,000,000) = 1,000,000 steps, which is not enough
// here. An explicit limit reports exactly the steps spent. With 500 rounds, 1,000 a's match as 500
// "aa"s, and 1,001 a's cannot fit in 500 rounds.
TEST(XsdRegexBudget, SpentBudgetIsUndecided) {
    // Each exact round of (a|aa) keeps about half the positions alive: quadratic work.
    auto re = XsdRegex::compile("(a|aa){1000}");
    ASSERT_TRUE(re);
    const std::string text(2'000, 'a');
    EXPECT_EQ(re->match(text), MatchResult::Undecided);
    EXPECT_FALSE(re->is_match(text));
    MatchOutcome out = re->match_code_points(std::u32string(2'000, U'a'), 1'000'000);
    EXPECT_EQ(out.result, MatchResult::Undecided);
    EXPECT_EQ(out.steps, 1'000'000u);
    // Half the count decides within the budget.
    re = XsdRegex::compile("(a|aa){500}");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->match(std::string(1'000, 'a')), MatchResult::Match);
    EXPECT_EQ(re->match(std::string(1'001, 'a')), MatchResult::NoMatch);
    // A budget spent inside nested repeats leaves nothing behind for the next match.
    re = XsdRegex::compile("((a|aa){1000})*");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->match(text), MatchResult::Undecided);
    auto later = XsdRegex::compile("((a|b)*c)*");
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->is_match(""));
    EXPECT_TRUE(later->is_match("abcbac"));
    EXPECT_FALSE(later->is_match("abcba"));
    // A limit too small for even one visit per node.
    auto simple = XsdRegex::compile("abc");
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->match_code_points(U"abc", 2).result, MatchResult::Undecided);
    EXPECT_EQ(simple->match_code_points(U"abc", 4).result, MatchResult::Match);
}

// With capacity 3, failed compiles are cached too, so "a+" and "a{3,2}" make size 2. "b" fills the
// cache, and "c" finds it full, clears it and is stored alone. A later get("a+") compiles again
// and returns a new object, while the old pointer still works.
TEST(XsdRegexCache, SameResultsKeyedByText) {
    RegexCache cache(3);
    auto a = cache.get("a+");
    auto again = cache.get("a+");
    EXPECT_EQ(a.get(), again.get());
    ASSERT_TRUE(*a);
    EXPECT_TRUE((*a)->is_match("aaa"));
    auto bad = cache.get("a{3,2}");
    ASSERT_FALSE(*bad);
    EXPECT_EQ(bad->error().message(), "Quantifier {3,2} has max < min");
    EXPECT_EQ(cache.size(), 2u);
    cache.get("b");
    cache.get("c");  // full: starts afresh, earlier results stay valid for their holders
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE((*a)->is_match("a"));
    EXPECT_NE(cache.get("a+").get(), a.get());
}

// The reading of a repeat as the step-by-step rounds over single positions, with no budget:
// the reference the set-based matcher must agree with.
class Reference {
  public:
    explicit Reference(std::u32string_view text) : t_(text) {}

    // Returns every position where node can end when it starts at at. A sequence threads the set
    // through its items, and an alternation joins its branches. A repeat runs min exact rounds,
    // then keeps adding the ends of further rounds.
    std::set<std::size_t> ends(const RegexNode& node, std::size_t at) const {
        std::set<std::size_t> out;
        if (const auto* c = std::get_if<RegexNode::Char>(&node.value)) {
            if (at < t_.size() && t_[at] == c->c) out.insert(at + 1);
        } else if (std::holds_alternative<RegexNode::Any>(node.value)) {
            if (at < t_.size() && t_[at] != U'\n' && t_[at] != U'\r') out.insert(at + 1);
        } else if (const auto* k = std::get_if<RegexNode::Class>(&node.value)) {
            if (at < t_.size() && in_class(k->cls, t_[at])) out.insert(at + 1);
        } else if (const auto* s = std::get_if<RegexNode::Sequence>(&node.value)) {
            out.insert(at);
            for (const RegexNode& item : s->items) out = step(item, out);
        } else if (const auto* a = std::get_if<RegexNode::Alternation>(&node.value)) {
            for (const RegexNode& b : a->branches) out.merge(ends(b, at));
        } else {
            const auto& r = std::get<RegexNode::Repeat>(node.value);
            std::set<std::size_t> cur{at};
            for (std::uint64_t i = 0; i < r.min && !cur.empty(); ++i) cur = step(*r.node, cur);
            out = cur;
            // An unbounded repeat is capped at size + 1 further rounds. Every round that continues
            // adds at least one new position, and there are only size + 1 positions. For "a*" on
            // "aa", the rounds give {1}, then {2}, then nothing.
            std::uint64_t more = r.max ? *r.max - r.min : t_.size() + 1;
            for (std::uint64_t i = 0; i < more && !cur.empty(); ++i) {
                cur = step(*r.node, cur);
                std::size_t before = out.size();
                out.insert(cur.begin(), cur.end());
                // Each round is the step of the previous one. So once a round adds no new end, no
                // later round can add one either, and stopping here cannot lose matches.
                if (out.size() == before) break;
            }
        }
        return out;
    }

  private:
    std::set<std::size_t> step(const RegexNode& node, const std::set<std::size_t>& from) const {
        std::set<std::size_t> out;
        for (std::size_t p : from) out.merge(ends(node, p));
        return out;
    }
    // Only Char and Range members are read, which is enough for the "[ab]" and "[^a]" leaves of
    // random_pattern. A reversed range never holds c.
    static bool in_class(const CharClass& cls, char32_t c) {
        bool any = false;
        for (const ClassMember& m : cls.members) {
            if (const auto* ch = std::get_if<ClassMember::Char>(&m.value)) any |= ch->c == c;
            if (const auto* r = std::get_if<ClassMember::Range>(&m.value))
                any |= r->low <= c && c <= r->high;
        }
        return any != cls.negated && !(cls.subtraction && in_class(*cls.subtraction, c));
    }
    std::u32string_view t_;
};

// Builds one to three atoms, each a leaf or a parenthesised group; kind 6 makes the group an
// alternation. Beyond depth 2, pick(5) allows only leaves, which bounds the nesting. No quantifier
// comes up 2 times in 10, and a trailing "|" 1 time in 6 adds an empty branch.
std::string random_pattern(std::mt19937& rng, int depth) {
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    std::string out;
    int atoms = 1 + pick(3);
    for (int i = 0; i < atoms; ++i) {
        int kind = pick(depth > 2 ? 5 : 7);
        const char* leaves[] = {"a", "b", ".", "[ab]", "[^a]"};
        if (kind < 5) {
            out += leaves[kind];
        } else {
            out += "(" + random_pattern(rng, depth + 1);
            if (kind == 6) out += "|" + random_pattern(rng, depth + 1);
            out += ")";
        }
        const char* quantifiers[] = {"", "", "*", "+", "?", "{2}", "{0,2}", "{1,}", "{3,4}", "{0}"};
        out += quantifiers[pick(10)];
    }
    if (pick(6) == 0) out += "|";
    return out;
}

// The fixed seed makes the 1,500 patterns the same on every run. Each pattern is tried on one text
// of each length from 0 to 7, for 12,000 comparisons. The UINT64_MAX budget means the answer must
// never be Undecided.
TEST(XsdRegexMatch, AgreesWithRoundByRoundReading) {
    std::mt19937 rng(20240601);
    int compared = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string pattern = random_pattern(rng, 0);
        auto re = XsdRegex::compile(pattern);
        ASSERT_TRUE(re) << pattern;
        for (int len = 0; len <= 7; ++len) {
            std::u32string text;
            // A character is 'b' when rng() % 3 is 0, so about one in three.
            for (int k = 0; k < len; ++k) text += (rng() % 3 == 0) ? U'b' : U'a';
            Reference ref(text);
            bool expected = ref.ends(re->root(), 0).contains(text.size());
            MatchOutcome got = re->match_code_points(text, UINT64_MAX);
            ASSERT_NE(got.result, MatchResult::Undecided);
            ASSERT_EQ(got.result == MatchResult::Match, expected)
                << "/" << pattern << "/ on length " << len;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 1500 * 8);
}

}  // namespace
}  // namespace pelvane::xml::xsd_regex
