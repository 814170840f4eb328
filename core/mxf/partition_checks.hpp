// The partition checks of one track file: its header partition pack, found behind any run-in,
// judged on kind, status, operational pattern, header byte count and essence containers.
#pragma once

#include <filesystem>
#include <vector>

#include "core/diagnostics/issue.hpp"

namespace pelvane::mxf_checks {

// Findings located at `path`, without the asset context, in the order they are made.
std::vector<diagnostics::ValidationIssue> check_partition(const std::filesystem::path& path);

}  // namespace pelvane::mxf_checks
