// Timed-text essence checks on a track file's RegXML fragment text: the container's mapping
// kind, UTF-8 encoding, an IMSC profile namespace and the ancillary resources' media types.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/diagnostics/issue.hpp"

namespace pelvane::mxf_checks {

// Findings located at `path` (the asset's file), without the asset context, in check order;
// none unless the fragment holds a timed-text descriptor.
std::vector<diagnostics::ValidationIssue> check_timed_text(std::string_view fragment,
                                                           const std::filesystem::path& path);

}  // namespace pelvane::mxf_checks
