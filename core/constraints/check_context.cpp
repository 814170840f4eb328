// Locations, finding construction and the sequence-kind walk of the core checks.
#include "core/constraints/check_context.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pelvane::constraints {

using diagnostics::Location;
using diagnostics::ValidationIssue;

// Only the Imf2013 and DCinema2006 namespaces get the 2013 table; every other namespace, including
// one the parser did not recognize, falls to 2016.
diagnostics::CplCodeFn cpl_code_table(const cpl::CplNamespace& ns) {
    if (ns.is<cpl::CplNamespace::Imf2013>() || ns.is<cpl::CplNamespace::DCinema2006>()) {
        return &diagnostics::St2067_3_2013::for_code;
    }
    return &diagnostics::St2067_3_2016::for_code;
}

// Every location starts from the CPL Id; the other builders add a segment, a resource or a path on
// top of it.
Location CheckContext::at_cpl() const {
    Location location;
    location.cpl_id = cpl.id;
    return location;
}

Location CheckContext::at_segment(std::size_t segment) const {
    Location location = at_cpl();
    location.segment = segment;
    return location;
}

Location CheckContext::at_resource(std::size_t segment, std::size_t resource) const {
    return at_segment(segment).with_resource(resource);
}

// Descriptor locations carry no segment, only a path such as "EssenceDescriptor/" followed by the
// descriptor UUID.
Location CheckContext::at_descriptor(const types::ImfUuid& descriptor) const {
    Location location = at_cpl();
    location.path = "EssenceDescriptor/" + types::to_string(descriptor);
    return location;
}

// The overload is chosen by the check's enum type: a CoreCheck goes through core_code, the
// validator's table, and a CplCheck through cpl_code, the table picked from the CPL's own
// namespace.
void CheckContext::add(diagnostics::IssueSeverity severity, const diagnostics::Category& category,
                       diagnostics::CoreCheck check, std::string message, Location location) {
    findings.push_back(
        ValidationIssue::make(severity, category, core_code(check), std::move(message))
            .with_location(std::move(location)));
}

void CheckContext::add(diagnostics::IssueSeverity severity, const diagnostics::Category& category,
                       diagnostics::CplCheck check, std::string message, Location location) {
    findings.push_back(
        ValidationIssue::make(severity, category, cpl_code(check), std::move(message))
            .with_location(std::move(location)));
}

namespace {

// Three spellings of one kind: the typed name, the XML element name and the short name used in
// duration messages.
struct KindNames {
    std::string_view typed;
    std::string_view element;
    std::string_view display;
};

// Indexed by SequenceKind.
constexpr std::array<KindNames, 8> kKindNames = {{
    {"MarkerSequence", "MarkerSequence", "Marker"},
    {"MainImage", "MainImageSequence", "MainImage"},
    {"MainAudio", "MainAudioSequence", "MainAudio"},
    {"Subtitles", "SubtitlesSequence", "Subtitles"},
    {"HearingImpairedCaptions", "HearingImpairedCaptionsSequence", "HICaptions"},
    {"ForcedNarrative", "ForcedNarrativeSequence", "ForcedNarrative"},
    {"IAB", "IABSequence", "IAB"},
    {"ISXD", "ISXDSequence", "ISXD"},
}};

// Indexes by the enum's underlying value, so kKindNames must list kinds in SequenceKind's
// enumerator order, and the kind's value must be below 8.
const KindNames& names(SequenceKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

// Each sequence type converts to a const SequenceFields pointer; the pointers refer into the
// caller's list and stay usable only while that list lives unchanged.
template <typename Sequences>
std::vector<const cpl::SequenceFields*> pointers(const Sequences& sequences) {
    std::vector<const cpl::SequenceFields*> out;
    out.reserve(sequences.size());
    for (const auto& sequence : sequences) out.push_back(&sequence);
    return out;
}

}  // namespace

std::string_view typed_name(SequenceKind kind) {
    return names(kind).typed;
}
std::string_view element_name(SequenceKind kind) {
    return names(kind).element;
}
std::string_view display_name(SequenceKind kind) {
    return names(kind).display;
}

// Returning base pointers lets the checks walk all eight sequence types with one loop over
// SequenceKind.
std::vector<const cpl::SequenceFields*> sequences_of(const cpl::SequenceList& list,
                                                     SequenceKind kind) {
    switch (kind) {
        case SequenceKind::Marker:
            return pointers(list.marker_sequence);
        case SequenceKind::MainImage:
            return pointers(list.main_image_sequence);
        case SequenceKind::MainAudio:
            return pointers(list.main_audio_sequence);
        case SequenceKind::Subtitles:
            return pointers(list.subtitles_sequence);
        case SequenceKind::HearingImpairedCaptions:
            return pointers(list.hearing_impaired_captions_sequence);
        case SequenceKind::ForcedNarrative:
            return pointers(list.forced_narrative_sequence);
        case SequenceKind::IAB:
            return pointers(list.iab_sequence);
        case SequenceKind::ISXD:
            return pointers(list.isxd_sequence);
    }
    // Reached only with a value outside the listed enumerators; the process aborts instead of
    // handing back an empty list.
    std::fputs("sequences_of: unknown sequence kind\n", stderr);
    std::abort();
}

std::optional<types::EditRate> effective_edit_rate(const cpl::CompositionPlaylist& cpl,
                                                   const cpl::Resource& resource) {
    // The resource's own rate wins even when it has a zero part; only its absence falls back to
    // the CPL rate.
    if (resource.edit_rate) return resource.edit_rate;
    return cpl.edit_rate;
}

std::uint64_t effective_duration(const cpl::Resource& resource) {
    if (resource.source_duration) return *resource.source_duration;
    // IntrinsicDuration 100 with EntryPoint 30 gives 70; EntryPoint 120 gives 0 instead of
    // wrapping around.
    const std::uint64_t entry = resource.entry_point.value_or(0);
    return resource.intrinsic_duration > entry ? resource.intrinsic_duration - entry : 0;
}

std::uint64_t play_count(const cpl::Resource& resource) {
    // RepeatCount 3 gives 3; absent or 0 gives 1, so a zero count does not erase a resource's
    // duration from the sums.
    return resource.repeat_count && *resource.repeat_count != 0 ? *resource.repeat_count : 1;
}

}  // namespace pelvane::constraints
