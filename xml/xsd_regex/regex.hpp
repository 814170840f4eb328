// XML Schema 1.0 regular expressions (the pattern facet): compile once, then ask whether a whole
// text matches. Patterns are anchored at both ends and only membership is answered.
//
//   auto re = xsd_regex::XsdRegex::compile(pattern);   // std::expected<XsdRegex, RegexError>
//   if (!re) report(re.error().message());             // texts listed in RegexErrorKind
//   switch (re->match(value)) { case MatchResult::Match: ... case MatchResult::NoMatch: ...
//                               case MatchResult::Undecided: ... }  // step budget spent
//   re->is_match(value)                                  // true only for MatchResult::Match
//
// Matching is bounded by a step budget of max(100 x code points, 1,000,000) node visits; when it
// is spent the answer is Undecided, which a caller must not report as "does not match".
// RegexCache keeps compiled patterns keyed by their text; results are identical to compile().
//
// Deliberate differences from XML Schema 1.0 regular expressions, kept because stored results
// and peer tools rely on them:
// - \d is the ASCII digits only; \w is Alphabetic, Numeric (Nd, Nl, No) or "_"; \i and \c
//   are approximations of the XML name characters from those properties.
// - The categories follow this engine's own tables: L is the Alphabetic property, Lu and Ll the
//   Uppercase and Lowercase properties, Lo what is left of L; Lt, Me, Pc, Pd, Pi, Pf, Sm, Sc, So,
//   Zs, Cc, Cf and Co are fixed lists (Sm and So partly as whole blocks); Cn is whatever no
//   other test claims.
// - An escape with an unknown letter stands for that letter (\A, \b, \1, \x41 ...); unknown
//   category and block names are no error and match nothing (everything under \P).
// - "?", "*", "+", "{", "}" and "]" are literals where an atom is expected, and so is a second
//   quantifier after the first; inside a class "[" is a literal, "[]" and "[^]" are accepted,
//   hyphens may stand between ranges, a reversed range matches nothing, and a "-" before a
//   multi-character or property escape is a literal hyphen.
// - A match whose step budget is spent is Undecided, not a mismatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace pelvane::xml::xsd_regex {

// The multi-character escapes, in this order: \d \D \s \S \w \W \i \I \c \C.
enum class Escape : std::uint8_t {
    Digit,
    NotDigit,
    Space,
    NotSpace,
    Word,
    NotWord,
    NameStart,
    NotNameStart,
    NameChar,
    NotNameChar
};

struct CharClass;

struct ClassMember {
    struct Char {
        char32_t c;
    };
    struct Range {
        char32_t low;
        char32_t high;  // no order check: low > high matches nothing
    };
    struct Escape {
        xsd_regex::Escape escape;
    };
    struct Property {
        std::string name;  // as written between the braces
        bool negated;      // \P
    };
    std::variant<Char, Range, Escape, Property> value;
};

struct CharClass {
    std::vector<ClassMember> members;
    std::unique_ptr<CharClass> subtraction;  // the class after "-["
    bool negated = false;
};

struct RegexNode;
using RegexNodePtr = std::unique_ptr<RegexNode>;

struct RegexNode {
    struct Char {
        char32_t c;
    };
    struct Any {};  // any code point but LF and CR
    struct Class {
        CharClass cls;
    };
    struct Sequence {
        std::vector<RegexNode> items;  // empty: matches the empty text
    };
    struct Alternation {
        std::vector<RegexNode> branches;  // two or more
    };
    struct Repeat {
        RegexNodePtr node;
        std::uint64_t min = 0;
        std::optional<std::uint64_t> max;  // absent: unbounded
    };
    std::variant<Char, Any, Class, Sequence, Alternation, Repeat> value;
};

enum class RegexErrorKind : std::uint8_t {
    EndAfterBackslash,          // "Unexpected end of pattern after '\'"
    ExpectedBraceAfterP,        // "Expected '{' after \p or \P"
    ExpectedBraceAfterName,     // "Expected '}' after property name"
    GroupDepth,                 // "Pattern group nesting exceeds maximum depth of 64"
    ExpectedParen,              // "Expected ')'"
    ExpectedNumber,             // "Expected number in quantifier"
    InvalidNumber,              // "Invalid number: {digits}"
    ExpectedCommaOrBrace,       // "Expected ',' or '}' in quantifier"
    ExpectedBraceAfterCount,    // "Expected '}' after quantifier"
    MaxBelowMin,                // "Quantifier {n,m} has max < min"
    UnexpectedChar,             // "Unexpected character '{c}' at position {i}"
    ExpectedBracket,            // "Expected ']' to close character class"
    SubtractionDepth,           // "Character-class subtraction nesting exceeds maximum depth of 64"
    EndInClass,                 // "Unexpected end of character class"
    EndAfterBackslashInClass,   // "Unexpected end after '\' in character class"
    ExpectedBraceAfterPInClass  // "Expected '{' after \p or \P in character class"
};

struct RegexError {
    RegexErrorKind kind;
    std::string text;  // the full message
    std::string message() const { return text; }
};

enum class MatchResult : std::uint8_t { Match, NoMatch, Undecided };

// Groups and class subtractions nest at most this deep.
inline constexpr std::size_t kMaxDepth = 64;

// The step budget for a text of n code points: max(100 n, 1,000,000), saturating.
std::uint64_t step_limit_for(std::uint64_t code_points);

struct MatchOutcome {
    MatchResult result;
    std::uint64_t steps;  // node visits spent
};

namespace detail {
struct Program;
}

class XsdRegex {
  public:
    static std::expected<XsdRegex, RegexError> compile(std::string_view pattern);

    // Whole-text match of UTF-8 text (ill-formed bytes are read as U+FFFD).
    MatchResult match(std::string_view text) const;
    bool is_match(std::string_view text) const { return match(text) == MatchResult::Match; }
    // Over code points, with an explicit step limit, reporting the steps spent.
    MatchOutcome match_code_points(std::u32string_view text, std::uint64_t step_limit) const;

    // The parsed pattern.
    const RegexNode& root() const;

  private:
    explicit XsdRegex(std::shared_ptr<const detail::Program> program)
        : program_(std::move(program)) {}
    std::shared_ptr<const detail::Program> program_;  // shared: copies are cheap
};

using CompileResult = std::expected<XsdRegex, RegexError>;

// Compiled patterns keyed by pattern text; safe to share between threads. Holds at most
// `capacity` patterns and starts afresh when full, so arbitrary pattern texts cannot grow it
// without bound.
class RegexCache {
  public:
    explicit RegexCache(std::size_t capacity = 4096) : capacity_(capacity) {}
    std::shared_ptr<const CompileResult> get(std::string_view pattern);
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::unordered_map<std::string, std::shared_ptr<const CompileResult>> entries_;
};

}  // namespace pelvane::xml::xsd_regex
