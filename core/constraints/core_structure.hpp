// validate_core_structure: the body shared by the three ST 2067-2 core-constraints validators,
// every check in its fixed order with the codes of the running edition.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::constraints {

// Appends the findings of every core check to `findings`; never fails.
void validate_core_structure(const cpl::CompositionPlaylist& cpl, diagnostics::CoreCodeFn core_code,
                             std::vector<diagnostics::ValidationIssue>& findings);

// An exact non-negative fraction whose arithmetic saturates at the largest 64-bit value instead
// of wrapping, for the whole-edit-unit test of segment durations.
struct SaturatingFraction {
    std::uint64_t numerator = 0;
    std::uint64_t denominator = 1;

    // Adds n/d (d > 0) over the least common multiple of the denominators, then reduces.
    void add(std::uint64_t n, std::uint64_t d);
};

}  // namespace pelvane::constraints
