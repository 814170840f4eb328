// What every core check shares: the CPL, the two code tables in force, the finding list, the
// locations the checks use and the walk over sequence kinds with their names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::constraints {

// The ST 2067-3 table of a CPL follows its own namespace, not the validator: 2013 for a 2013 or
// ST 429-7 CPL, 2016 for any other.
diagnostics::CplCodeFn cpl_code_table(const cpl::CplNamespace& ns);

struct CheckContext {
    const cpl::CompositionPlaylist& cpl;
    diagnostics::CoreCodeFn core_code;
    diagnostics::CplCodeFn cpl_code;
    std::vector<diagnostics::ValidationIssue>& findings;

    diagnostics::Location at_cpl() const;
    diagnostics::Location at_segment(std::size_t segment) const;
    diagnostics::Location at_resource(std::size_t segment, std::size_t resource) const;
    diagnostics::Location at_descriptor(const types::ImfUuid& descriptor) const;

    void add(diagnostics::IssueSeverity severity, const diagnostics::Category& category,
             diagnostics::CoreCheck check, std::string message, diagnostics::Location location);
    void add(diagnostics::IssueSeverity severity, const diagnostics::Category& category,
             diagnostics::CplCheck check, std::string message, diagnostics::Location location);
};

using cpl::SequenceKind;

// The track kinds in the order the checks visit them; marker and ISXD sequences are added by the
// checks that visit them.
inline constexpr std::array<SequenceKind, 6> kTrackKinds = {
    SequenceKind::MainImage,       SequenceKind::MainAudio,
    SequenceKind::Subtitles,       SequenceKind::HearingImpairedCaptions,
    SequenceKind::ForcedNarrative, SequenceKind::IAB,
};
// The seven non-marker kinds in the order of SequenceList::all_sequences_typed.
inline constexpr std::array<SequenceKind, 7> kTypedKinds = {
    SequenceKind::MainImage,
    SequenceKind::MainAudio,
    SequenceKind::Subtitles,
    SequenceKind::HearingImpairedCaptions,
    SequenceKind::ForcedNarrative,
    SequenceKind::IAB,
    SequenceKind::ISXD,
};
// The track kinds, then the marker sequences.
inline constexpr std::array<SequenceKind, 7> kTrackAndMarkerKinds = {
    SequenceKind::MainImage,       SequenceKind::MainAudio,
    SequenceKind::Subtitles,       SequenceKind::HearingImpairedCaptions,
    SequenceKind::ForcedNarrative, SequenceKind::IAB,
    SequenceKind::Marker,
};

// "MainImage", ..., "ISXD" (as all_sequences_typed names them); "MarkerSequence" for markers.
std::string_view typed_name(SequenceKind kind);
// "MainImageSequence", ..., "IABSequence", "MarkerSequence"; "ISXDSequence" for ISXD.
std::string_view element_name(SequenceKind kind);
// The short names of the duration comparison ("HICaptions" for hearing-impaired captions).
std::string_view display_name(SequenceKind kind);

// The sequences of one kind, in document order.
std::vector<const cpl::SequenceFields*> sequences_of(const cpl::SequenceList& list,
                                                     SequenceKind kind);

// A resource's own EditRate, else the CPL's, else none.
std::optional<types::EditRate> effective_edit_rate(const cpl::CompositionPlaylist& cpl,
                                                   const cpl::Resource& resource);

// SourceDuration, else IntrinsicDuration minus EntryPoint, floored at 0.
std::uint64_t effective_duration(const cpl::Resource& resource);
// How many times the Resource plays: RepeatCount, absent or 0 counted as 1 (a 0 has its own
// finding).
std::uint64_t play_count(const cpl::Resource& resource);

}  // namespace pelvane::constraints
