// The matcher's form of a compiled pattern: the node tree flattened into an array, with each
// node's nullability and repeat nesting, and each class with a bitmap of its ASCII answers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "xml/xsd_regex/char_class.hpp"
#include "xml/xsd_regex/regex.hpp"

namespace pelvane::xml::xsd_regex::detail {

// A class's members folded into a form whose test cost does not grow with the member count:
// code points, ranges and blocks as sorted disjoint spans, escapes as a bit set, and categories
// as at most one entry per category name and sign.
struct CompiledClass {
    struct Span {
        char32_t first;
        char32_t last;
    };
    struct Category {
        CodePointTest test;
        bool negated;  // \P
    };
    std::vector<Span> spans;
    std::vector<Category> categories;
    std::uint16_t escapes = 0;  // bit i: the escape of value i
    bool everything = false;    // a member matches every code point (\P of an unknown name)
    int subtraction = -1;       // index of the subtracted class
    bool negated = false;
    std::array<std::uint64_t, 2> ascii{};  // the whole answer for code points below 128
};

struct Op {
    enum class Kind : std::uint8_t { Char, Any, Class, Sequence, Alternation, Repeat } kind;
    bool nullable = false;    // matches the empty text (the same at every position)
    bool bounded = false;     // Repeat: max present
    std::uint32_t depth = 0;  // Repeat: number of enclosing repeats
    char32_t c = 0;           // Char
    std::uint32_t cls = 0;    // Class
    std::uint32_t first = 0;  // Sequence, Alternation, Repeat: children in kids[first, +count)
    std::uint32_t count = 0;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
};

struct Program {
    RegexNode root;
    std::vector<Op> ops;
    std::vector<std::uint32_t> kids;
    std::vector<CompiledClass> classes;
    std::uint32_t start = 0;
    std::uint32_t repeat_depths = 0;  // deepest repeat nesting + 1

    bool class_matches(std::uint32_t cls, char32_t c) const;
};

Program build_program(RegexNode root);

}  // namespace pelvane::xml::xsd_regex::detail
