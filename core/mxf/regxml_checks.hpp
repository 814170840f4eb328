// The RegXML stage of the header pass: a track file's header metadata converted to a RegXML
// fragment, whose text the audio and timed-text descriptor checks then read.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/diagnostics/issue.hpp"
#include "core/mxf/track_file.hpp"

namespace pelvane::mxf_checks {

// Findings of one fragment: the audio group, then the timed-text group.
std::vector<diagnostics::ValidationIssue> check_descriptors(std::string_view fragment,
                                                            const std::filesystem::path& path);

// The conversion's Warning when the file does not convert, else check_descriptors of its
// fragment; located at the file's path, without the asset context.
std::vector<diagnostics::ValidationIssue> check_regxml(const TrackFile& file);
// The same for a local file, opened here.
std::vector<diagnostics::ValidationIssue> check_regxml(const std::filesystem::path& path);

}  // namespace pelvane::mxf_checks
