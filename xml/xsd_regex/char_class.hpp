// Code-point tests behind character classes: the multi-character escapes, the category and
// property names of \p{...}, and the block names of \p{Is...}.
#pragma once

#include <string_view>

#include "xml/xsd_regex/regex.hpp"

namespace pelvane::xml::xsd_regex {

using CodePointTest = bool (*)(char32_t);

bool escape_matches(Escape escape, char32_t c);

// The test for a property name as written between the braces; nullptr for an unknown name,
// which matches no code point (and so every code point under \P).
struct PropertyTest {
    CodePointTest test = nullptr;  // a category name
    char32_t block_first = 1;      // an "Is" block name: [first, last]
    char32_t block_last = 0;
    bool matches(char32_t c) const {
        return test ? test(c) : (block_first <= c && c <= block_last);
    }
};
PropertyTest resolve_property(std::string_view name);

}  // namespace pelvane::xml::xsd_regex
