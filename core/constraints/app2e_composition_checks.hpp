// The Application #2E composition rules that both Application #2E validators run after their
// application-identification check.
#pragma once

#include <vector>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::constraints {

// The picture-descriptor rules, then the composition-wide ones (one colour system, segment
// durations, audio, dimensions and rates, required fields, progressive layout, timed-text
// references, application identification, ratings, locales), appended in that order. HT coding
// passes only when ht_allowed.
void app2e_validate_all(const cpl::CompositionPlaylist& cpl, bool ht_allowed,
                        std::vector<diagnostics::ValidationIssue>& findings);

}  // namespace pelvane::constraints
