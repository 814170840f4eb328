// TrackFileIds against the asset map.
#include "core/validation/cpl_reference_checks.hpp"

#include <fmt/format.h>

namespace pelvane::validation {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::St2067_2_2020;
using diagnostics::ValidationIssue;

// The asset-map Ids come as a sorted set, so each TrackFileId lookup is a tree search. Findings
// reach the report in the order the loops visit resources.
void check_cpl_asset_references(const std::set<types::ImfUuid>& asset_ids,
                                const cpl::CompositionPlaylist& cpl,
                                diagnostics::ValidationReport& report) {
    // Every finding starts from this location, which holds only the CPL's Id; resource findings
    // copy it and add the segment and resource indexes.
    diagnostics::Location at_cpl;
    at_cpl.cpl_id = cpl.id;
    // An empty asset map would leave every TrackFileId unresolved, so one Critical finding stands
    // for them all and the loops are skipped.
    if (asset_ids.empty()) {
        report.add(ValidationIssue::make(IssueSeverity::Critical, Category::Structure,
                                         St2067_2_2020::AssetMap, "AssetMap contains no assets")
                       .with_location(at_cpl));
        return;
    }
    const auto& segments = cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (const auto& typed : segments[i].sequence_list.all_sequences_typed()) {
            const auto& resources = typed.sequence.resource_list().resource;
            for (std::size_t j = 0; j < resources.size(); ++j) {
                const auto& track_file_id = resources[j].track_file_id;
                // A resource with no TrackFileId is not checked here.
                if (!track_file_id || asset_ids.contains(*track_file_id)) continue;
                diagnostics::Location location = at_cpl;
                // i and j are positions within the segment list and the resource list; the
                // sequence is named only by typed.kind in the message.
                location.segment = i;
                report.add(ValidationIssue::make(IssueSeverity::Error, Category::Reference,
                                                 St2067_2_2020::UnresolvedUuid,
                                                 fmt::format("{} TrackFileId {} not found in "
                                                             "AssetMap",
                                                             typed.kind, *track_file_id))
                               .with_location(std::move(location).with_resource(j))
                               .with_context("track_file_id", types::to_string(*track_file_id)));
            }
        }
    }
}

}  // namespace pelvane::validation
