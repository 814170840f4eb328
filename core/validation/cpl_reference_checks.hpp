// The asset references of one CPL: an asset map with any asset at all, and every TrackFileId
// resolved in it.
#pragma once

#include <set>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/report.hpp"

namespace pelvane::validation {

// With an empty asset map one Critical finding for the CPL and nothing else; otherwise one Error
// per resource whose TrackFileId is not an asset-map Id, in segment, sequence, resource order.
void check_cpl_asset_references(const std::set<types::ImfUuid>& asset_ids,
                                const cpl::CompositionPlaylist& cpl,
                                diagnostics::ValidationReport& report);

}  // namespace pelvane::validation
