// A CPL must hold segments, and every segment at least one sequence of any kind.
#include "core/cpl/strict_checks.hpp"
#include "core/cpl/value_types.hpp"

#include <fmt/format.h>

namespace pelvane::cpl {
namespace {

// Markers count too, so a segment holding only a MarkerSequence passes.
bool has_any_sequence(const SequenceList& list) {
    return !list.marker_sequence.empty() || !list.main_image_sequence.empty() ||
           !list.main_audio_sequence.empty() || !list.subtitles_sequence.empty() ||
           !list.hearing_impaired_captions_sequence.empty() ||
           !list.forced_narrative_sequence.empty() || !list.iab_sequence.empty() ||
           !list.isxd_sequence.empty();
}

}  // namespace

// Returns only the first violation. An empty list is checked before any segment, and segments are
// numbered from zero: with an empty second segment the message is "Segment[1] must contain at
// least one sequence".
std::optional<std::string> check_strict_structure(const SegmentList& segments) {
    if (segments.segment.empty()) return "SegmentList must contain at least one Segment";
    for (std::size_t i = 0; i < segments.segment.size(); ++i) {
        if (!has_any_sequence(segments.segment[i].sequence_list)) {
            return fmt::format("Segment[{}] must contain at least one sequence", i);
        }
    }
    return std::nullopt;
}

}  // namespace pelvane::cpl
