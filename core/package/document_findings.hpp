// Findings for what a package document holds where it should not: text where only elements
// belong, and elements read as members outside the namespace expected of them.
#pragma once

#include <filesystem>
#include <vector>

#include "core/bind/read_options.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::package {

// Sinks for one document's read that keep as many places of each kind as the document can have
// findings of one code, and one more for the finding that counts the rest.
bind::Observations document_observations();

// One finding per place, located in `file` at the place's line and column, the stray texts
// first; past the per-document bound of a code one more finding says how many were left out.
void file_observations(const bind::Observations& observations, const std::filesystem::path& file,
                       diagnostics::IssueSeverity severity,
                       std::vector<diagnostics::ValidationIssue>& out);

}  // namespace pelvane::package
