// Pattern text to node tree: a recursive-descent reader of the XML Schema 1.0 regular-expression
// grammar over code points, with the lenient readings listed in regex.hpp.
#include <fmt/format.h>

#include <charconv>
#include <string>

#include "xml/utf8.hpp"
#include "xml/xsd_regex/program.hpp"
#include "xml/xsd_regex/regex.hpp"

namespace pelvane::xml::xsd_regex {

namespace {

// Maps the letter after a backslash to one of the ten multi-character escapes. A lower-case letter
// gives the class and its upper-case form gives the complement. nullopt lets the caller try the
// other kinds of escape.
std::optional<Escape> escape_of(char32_t c) {
    switch (c) {
        case U'd':
            return Escape::Digit;
        case U'D':
            return Escape::NotDigit;
        case U's':
            return Escape::Space;
        case U'S':
            return Escape::NotSpace;
        case U'w':
            return Escape::Word;
        case U'W':
            return Escape::NotWord;
        case U'i':
            return Escape::NameStart;
        case U'I':
            return Escape::NotNameStart;
        case U'c':
            return Escape::NameChar;
        case U'C':
            return Escape::NotNameChar;
        default:
            return std::nullopt;
    }
}

// Only n, r and t are read here. Any other letter falls through, so for example "\x" becomes a
// literal 'x' in parse_escape.
std::optional<char32_t> control_of(char32_t c) {
    switch (c) {
        case U'n':
            return U'\n';
        case U'r':
            return U'\r';
        case U't':
            return U'\t';
        default:
            return std::nullopt;
    }
}

// Error messages and property names are kept as UTF-8, while the reader works on code points.
std::string to_utf8(std::u32string_view cps) {
    std::string out;
    for (char32_t c : cps) utf8::append(out, c);
    return out;
}

// Wraps one member in a class with a single member, so \d or \p{...} outside brackets becomes the
// same kind of node as [\d].
RegexNode class_of(ClassMember member) {
    CharClass cls;
    cls.members.push_back(std::move(member));
    return RegexNode{RegexNode::Class{std::move(cls)}};
}

// A class member atom: one code point (`single`) or a member standing for several.
struct Atom {
    std::optional<char32_t> single;
    ClassMember member;
    // Moves member out, so call it only once for each Atom.
    ClassMember take() {
        return single ? ClassMember{ClassMember::Char{*single}} : std::move(member);
    }
};

// Each reader records the first error and returns a placeholder; callers stop on failed().
class Reader {
  public:
    explicit Reader(std::u32string cps) : p_(std::move(cps)) {}

    // A top-level ')' stops the sequence without being consumed. For "a)b", reading stops at index
    // 1 and parse reports UnexpectedChar at position 1. Positions count code points, not bytes.
    std::expected<RegexNode, RegexError> parse() {
        RegexNode root = parse_alternation(0);
        if (!failed() && i_ < p_.size())
            fail(RegexErrorKind::UnexpectedChar,
                 fmt::format("Unexpected character '{}' at position {}",
                             to_utf8(std::u32string_view(&p_[i_], 1)), i_));
        if (failed()) return std::unexpected(std::move(*error_));
        return root;
    }

  private:
    bool failed() const { return error_.has_value(); }
    void fail(RegexErrorKind kind, std::string text) {
        // Only the first error is kept, so placeholder nodes returned while the readers unwind
        // cannot overwrite it.
        if (!error_) error_ = RegexError{kind, std::move(text)};
    }
    bool at_end() const { return i_ >= p_.size(); }
    bool next_is(char32_t c) const { return i_ < p_.size() && p_[i_] == c; }
    // "-" directly followed by `c`.
    bool hyphen_then(char32_t c) const {
        // Used to find "-[", which starts a class subtraction.
        return i_ + 1 < p_.size() && p_[i_] == U'-' && p_[i_ + 1] == c;
    }

    // A branch can be empty: "a|" gives a second branch that is an empty Sequence. A single branch
    // is returned unwrapped, without an Alternation node.
    RegexNode parse_alternation(std::size_t depth) {
        std::vector<RegexNode> branches;
        branches.push_back(parse_sequence(depth));
        while (!failed() && next_is(U'|')) {
            ++i_;
            branches.push_back(parse_sequence(depth));
        }
        if (failed()) return {};
        if (branches.size() == 1) return std::move(branches.front());
        return RegexNode{RegexNode::Alternation{std::move(branches)}};
    }

    RegexNode parse_sequence(std::size_t depth) {
        std::vector<RegexNode> items;
        // ')' and '|' end the sequence without being consumed. parse_alternation takes '|' and the
        // group case in parse_atom takes ')'.
        while (!at_end() && !next_is(U')') && !next_is(U'|')) {
            RegexNode atom = parse_atom(depth);
            if (failed()) return {};
            items.push_back(parse_quantifier(std::move(atom)));
            if (failed()) return {};
        }
        // One item is returned on its own. Zero items, as in "" or "()", give a Sequence with no
        // items.
        if (items.size() == 1) return std::move(items.front());
        return RegexNode{RegexNode::Sequence{std::move(items)}};
    }

    // After "\p" or "\P": "{name}".
    ClassMember parse_property(bool negated, bool in_class) {
        // in_class only chooses which error kind is reported.
        if (!next_is(U'{')) {
            if (in_class)
                fail(RegexErrorKind::ExpectedBraceAfterPInClass,
                     "Expected '{' after \\p or \\P in character class");
            else
                fail(RegexErrorKind::ExpectedBraceAfterP, "Expected '{' after \\p or \\P");
            return {};
        }
        ++i_;
        // The name runs up to the first '}' and is not checked here. For example, "\p{Lu}" stores
        // "Lu", and "\p{}" stores an empty name.
        std::size_t close = p_.find(U'}', i_);
        if (close == std::u32string::npos) {
            fail(RegexErrorKind::ExpectedBraceAfterName, "Expected '}' after property name");
            return {};
        }
        std::string name = to_utf8(std::u32string_view(p_).substr(i_, close - i_));
        i_ = close + 1;
        return ClassMember{ClassMember::Property{std::move(name), negated}};
    }

    RegexNode parse_atom(std::size_t depth) {
        // Callers check at_end first. Any code point without a case below, including '*', '+',
        // '?', '{' and ']' in atom position, becomes a literal Char.
        char32_t c = p_[i_++];
        switch (c) {
            case U'\\':
                return parse_escape();
            case U'.':
                return RegexNode{RegexNode::Any{}};
            case U'[':
                // The group depth is passed in as the starting subtraction level, so groups and
                // subtractions count against the same kMaxDepth.
                return RegexNode{RegexNode::Class{parse_char_class(depth)}};
            case U'(': {
                // The check comes before the recursion, which bounds the stack. With depth at
                // kMaxDepth, one more '(' fails.
                if (depth >= kMaxDepth) {
                    fail(RegexErrorKind::GroupDepth,
                         fmt::format("Pattern group nesting exceeds maximum depth of {}",
                                     kMaxDepth));
                    return {};
                }
                RegexNode inner = parse_alternation(depth + 1);
                if (failed()) return {};
                if (!next_is(U')')) {
                    fail(RegexErrorKind::ExpectedParen, "Expected ')'");
                    return {};
                }
                ++i_;
                // A group adds no node of its own. "(ab)*" repeats the Sequence for "ab" directly,
                // and nothing is captured.
                return inner;
            }
            default:
                return RegexNode{RegexNode::Char{c}};
        }
    }

    RegexNode parse_escape() {
        if (at_end()) {
            fail(RegexErrorKind::EndAfterBackslash, "Unexpected end of pattern after '\\'");
            return {};
        }
        char32_t c = p_[i_++];
        if (auto e = escape_of(c)) return class_of(ClassMember{ClassMember::Escape{*e}});
        if (auto ctl = control_of(c)) return RegexNode{RegexNode::Char{*ctl}};
        if (c == U'p' || c == U'P') return class_of(parse_property(c == U'P', false));
        // Any other escaped code point, such as "\." or "\\", is read as itself, with no check
        // that the escape is a defined one.
        return RegexNode{RegexNode::Char{c}};
    }

    std::uint64_t parse_number() {
        std::size_t start = i_;
        while (!at_end() && p_[i_] >= U'0' && p_[i_] <= U'9') ++i_;
        if (i_ == start) {
            fail(RegexErrorKind::ExpectedNumber, "Expected number in quantifier");
            return 0;
        }
        std::string digits = to_utf8(std::u32string_view(p_).substr(start, i_ - start));
        std::uint64_t value = 0;
        // from_chars reads into uint64_t. A count above its maximum, such as twenty nines, gives
        // result_out_of_range and so InvalidNumber.
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || ptr != digits.data() + digits.size())
            fail(RegexErrorKind::InvalidNumber, fmt::format("Invalid number: {}", digits));
        return value;
    }

    RegexNode parse_quantifier(RegexNode atom) {
        // The lambda moves atom onto the heap, so each path calls it at most once.
        auto repeat = [&](std::uint64_t min, std::optional<std::uint64_t> max) {
            return RegexNode{
                RegexNode::Repeat{std::make_unique<RegexNode>(std::move(atom)), min, max}};
        };
        // A pattern that ends, or a next character that is not a quantifier, leaves the atom
        // unchanged.
        if (at_end()) return atom;
        switch (p_[i_]) {
            case U'*':
                ++i_;
                return repeat(0, std::nullopt);
            case U'+':
                ++i_;
                return repeat(1, std::nullopt);
            case U'?':
                ++i_;
                return repeat(0, 1);
            case U'{':
                ++i_;
                break;
            default:
                return atom;
        }
        std::uint64_t min = parse_number();
        if (failed()) return {};
        // "{3}" gives 3 to 3. "{3,}" gives 3 with no maximum. "{2,5}" gives 2 to 5. "{5,2}" fails
        // with MaxBelowMin. "{,5}" fails with ExpectedNumber because the minimum is missing.
        if (next_is(U'}')) {
            ++i_;
            return repeat(min, min);
        }
        if (!next_is(U',')) {
            fail(RegexErrorKind::ExpectedCommaOrBrace, "Expected ',' or '}' in quantifier");
            return {};
        }
        ++i_;
        if (next_is(U'}')) {
            ++i_;
            return repeat(min, std::nullopt);
        }
        std::uint64_t max = parse_number();
        if (failed()) return {};
        if (!next_is(U'}')) {
            fail(RegexErrorKind::ExpectedBraceAfterCount, "Expected '}' after quantifier");
            return {};
        }
        ++i_;
        if (max < min) {
            fail(RegexErrorKind::MaxBelowMin,
                 fmt::format("Quantifier {{{},{}}} has max < min", min, max));
            return {};
        }
        return repeat(min, max);
    }

    Atom parse_class_atom() {
        if (at_end()) {
            fail(RegexErrorKind::EndInClass, "Unexpected end of character class");
            return {};
        }
        char32_t c = p_[i_++];
        // Unescaped characters, including '[' and '^' after the start, are literal members.
        if (c != U'\\') return Atom{c, {}};
        if (at_end()) {
            fail(RegexErrorKind::EndAfterBackslashInClass,
                 "Unexpected end after '\\' in character class");
            return {};
        }
        char32_t e = p_[i_++];
        // A multi-character escape has no single code point, so it cannot be the end of a range.
        if (auto esc = escape_of(e)) return Atom{std::nullopt, {ClassMember::Escape{*esc}}};
        if (auto ctl = control_of(e)) return Atom{*ctl, {}};
        // A property read inside a class is stored as a member and is not wrapped in a class of
        // its own.
        if (e == U'p' || e == U'P') return Atom{std::nullopt, parse_property(e == U'P', true)};
        return Atom{e, {}};
    }

    // After "["; `level` counts the subtractions around this class, from the group depth.
    CharClass parse_char_class(std::size_t level) {
        // '^' negates only as the first character. Anywhere later it is a literal.
        CharClass cls;
        if (next_is(U'^')) {
            cls.negated = true;
            ++i_;
        }
        // "[]" leaves at once and gives a class with no members. Reaching the end of the pattern
        // here fails with EndInClass inside parse_class_atom.
        while (!next_is(U']') && !hyphen_then(U'[')) {
            Atom first = parse_class_atom();
            if (failed()) return {};
            // A range needs a '-' followed by something other than '[' or ']'. In "[a-]", 'a' is
            // pushed alone, and the next pass reads '-' as a literal atom. The order of the two
            // ends is not checked here.
            bool range =
                i_ + 1 < p_.size() && p_[i_] == U'-' && p_[i_ + 1] != U'[' && p_[i_ + 1] != U']';
            if (!range) {
                cls.members.push_back(first.take());
                continue;
            }
            ++i_;
            Atom second = parse_class_atom();
            if (failed()) return {};
            // Only two single code points can form a Range.
            if (first.single && second.single) {
                // Built in place: moving a fresh variant trips GCC 12's maybe-uninitialized.
                cls.members.emplace_back().value.emplace<ClassMember::Range>(*first.single,
                                                                             *second.single);
            } else {
                // If either end stands for several code points, the three parts stay literal
                // members. "[\d-z]" becomes \d, '-' and 'z'.
                cls.members.push_back(first.take());
                cls.members.emplace_back().value.emplace<ClassMember::Char>(U'-');
                cls.members.push_back(second.take());
            }
        }
        // In "[a-z-[aeiou]]", the loop stops at "-[", and i_ += 2 skips it. The recursive call
        // reads through the inner ']', and then the outer ']' is required. A subtraction must
        // therefore come last in a class.
        if (hyphen_then(U'[')) {
            // The level starts from the group depth, so groups nested deeply leave fewer levels
            // for subtraction.
            if (level >= kMaxDepth) {
                fail(RegexErrorKind::SubtractionDepth,
                     fmt::format("Character-class subtraction nesting exceeds maximum depth of {}",
                                 kMaxDepth));
                return {};
            }
            i_ += 2;
            CharClass sub = parse_char_class(level + 1);
            if (failed()) return {};
            cls.subtraction = std::make_unique<CharClass>(std::move(sub));
        }
        if (!next_is(U']')) {
            fail(RegexErrorKind::ExpectedBracket, "Expected ']' to close character class");
            return {};
        }
        ++i_;
        return cls;
    }

    // p_ holds the pattern as code points, i_ is the index of the next one to read, and error_
    // holds the first failure.
    std::u32string p_;
    std::size_t i_ = 0;
    std::optional<RegexError> error_;
};

// decode_lossy advances i itself. Reserving text.size() is an upper bound, since every code point
// takes at least one byte. Malformed UTF-8 does not stop compilation; decode_lossy decides what it
// yields.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out.push_back(utf8::decode_lossy(text, i));
    return out;
}

}  // namespace

// A parse error is returned unchanged. Otherwise the tree is moved into build_program, and the
// result is held through shared_ptr to const.
std::expected<XsdRegex, RegexError> XsdRegex::compile(std::string_view pattern) {
    auto root = Reader(code_points(pattern)).parse();
    if (!root) return std::unexpected(std::move(root.error()));
    return XsdRegex(
        std::make_shared<const detail::Program>(detail::build_program(std::move(*root))));
}

// The tree is read from the built program, so the reference stays valid only as long as program_
// does.
const RegexNode& XsdRegex::root() const {
    return program_->root;
}

}  // namespace pelvane::xml::xsd_regex
