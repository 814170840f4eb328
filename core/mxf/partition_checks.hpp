// The partition checks of one track file: its header partition pack, found behind any run-in,
// judged on kind, status, operational pattern, header byte count and essence containers.
#pragma once

#include <filesystem>
#include <vector>

#include "core/diagnostics/issue.hpp"
#include "core/mxf/track_file.hpp"

namespace pelvane::mxf_checks {

// Findings located at the file's path, without the asset context, in the order they are made.
std::vector<diagnostics::ValidationIssue> check_partition(const TrackFile& file);
// The same for a local file, opened here.
std::vector<diagnostics::ValidationIssue> check_partition(const std::filesystem::path& path);

}  // namespace pelvane::mxf_checks
