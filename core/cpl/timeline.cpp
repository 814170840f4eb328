// Walking a sequence list in the fixed order of its seven non-marker kinds.
#include "core/cpl/timeline.hpp"
#include "core/cpl/value_types.hpp"

namespace pelvane::cpl {
namespace {

// Visits every non-marker list in its fixed order with the kind name that reports use.
template <typename Visit>
void for_each_non_marker_list(const SequenceList& list, Visit&& visit) {
    visit(list.main_image_sequence, "MainImage");
    visit(list.main_audio_sequence, "MainAudio");
    visit(list.subtitles_sequence, "Subtitles");
    visit(list.hearing_impaired_captions_sequence, "HearingImpairedCaptions");
    visit(list.forced_narrative_sequence, "ForcedNarrative");
    visit(list.iab_sequence, "IAB");
    visit(list.isxd_sequence, "ISXD");
}

}  // namespace

std::string to_string(const MarkerLabelElement& label) {
    return to_string(label.label);
}

std::vector<SequenceAccess> SequenceList::all_sequences() const {
    std::vector<SequenceAccess> result;
    for_each_non_marker_list(*this, [&](const auto& sequences, std::string_view) {
        for (const auto& sequence : sequences) result.emplace_back(sequence);
    });
    return result;
}

std::vector<TypedSequence> SequenceList::all_sequences_typed() const {
    std::vector<TypedSequence> result;
    for_each_non_marker_list(*this, [&](const auto& sequences, std::string_view kind) {
        for (const auto& sequence : sequences) result.push_back({sequence, kind});
    });
    return result;
}

}  // namespace pelvane::cpl
