// Stray text: what the binding skips where a record holds only elements, kept for reporting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pelvane::bind {

// Non-blank text standing directly inside an element whose record has no text member. The read
// skips it, as the binding rules say; a caller that wants to report it collects where it stood.
struct StrayText {
    std::string element;   // the element's name as written
    std::size_t line = 0;  // of the text's first non-blank character
    std::size_t column = 0;
    std::string text;  // as bound: trimmed next to its tags, references decoded
};

// The stray texts of one read in document order: the first `limit` are kept, all are counted.
struct StrayTexts {
    std::size_t limit = SIZE_MAX;
    std::vector<StrayText> kept;
    std::size_t count = 0;

    void record(StrayText place) {
        if (count++ < limit) kept.push_back(std::move(place));
    }
};

}  // namespace pelvane::bind
