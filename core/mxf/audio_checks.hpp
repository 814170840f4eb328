// Audio essence checks on a track file's RegXML fragment text: WAVE PCM, 48 or 96 kHz, 24-bit,
// one label per channel, one soundfield group and its links, the channel-layout label, clip
// wrapping, spoken language and the soundfield group's descriptive fields.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/diagnostics/issue.hpp"

namespace pelvane::mxf_checks {

// Findings located at `path` (the asset's file), without the asset context, in check order.
std::vector<diagnostics::ValidationIssue> check_audio(std::string_view fragment,
                                                      const std::filesystem::path& path);

}  // namespace pelvane::mxf_checks
