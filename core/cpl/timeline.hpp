// The CPL timeline: segments, the eight sequence kinds, resources and markers, and the uniform
// access to a sequence that validators and reports walk. Members follow the XML element order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cpl/value_types.hpp"
#include "core/types/edit_rate.hpp"
#include "core/types/labels.hpp"
#include "core/types/language.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::cpl {

// The Label element of a marker: the label and its optional scope attribute.
struct MarkerLabelElement {
    MarkerLabel label;
    std::optional<std::string> scope;  // trimmed; blank counts as absent

    friend bool operator==(const MarkerLabelElement&, const MarkerLabelElement&) = default;
};

// The label text; the scope is not shown.
std::string to_string(const MarkerLabelElement& label);

struct MarkerInfo {
    std::optional<std::string> annotation;  // plain text: a language attribute is not read
    MarkerLabelElement label;
    std::uint64_t offset = 0;

    friend bool operator==(const MarkerInfo&, const MarkerInfo&) = default;
};

// Track-file and marker resources share this record; the resource type attribute is not read.
struct Resource {
    ImfUuid id;
    std::optional<LanguageString> annotation;
    std::optional<EditRate> edit_rate;
    std::uint64_t intrinsic_duration = 0;
    std::optional<std::uint64_t> entry_point;
    std::optional<std::uint64_t> source_duration;
    std::optional<ImfUuid> source_encoding;
    std::optional<ImfUuid> track_file_id;
    std::optional<std::uint64_t> repeat_count;
    std::optional<ImfUuid> key_id;
    std::optional<std::string> hash;
    std::vector<MarkerInfo> marker;

    friend bool operator==(const Resource&, const Resource&) = default;
};

struct ResourceList {
    std::vector<Resource> resource;

    friend bool operator==(const ResourceList&, const ResourceList&) = default;
};

// The layout all eight sequence kinds share.
struct SequenceFields {
    ImfUuid id;
    ImfUuid track_id;
    cpl::ResourceList resource_list;

    friend bool operator==(const SequenceFields&, const SequenceFields&) = default;
};

enum class SequenceKind : std::uint8_t {
    Marker,
    MainImage,
    MainAudio,
    Subtitles,
    HearingImpairedCaptions,
    ForcedNarrative,
    IAB,
    ISXD,
};

// One distinct record type per kind.
template <SequenceKind Kind>
struct Sequence : SequenceFields {
    static constexpr SequenceKind kind = Kind;

    friend bool operator==(const Sequence&, const Sequence&) = default;
};

using MarkerSequence = Sequence<SequenceKind::Marker>;
using MainImageSequence = Sequence<SequenceKind::MainImage>;
using MainAudioSequence = Sequence<SequenceKind::MainAudio>;
using SubtitlesSequence = Sequence<SequenceKind::Subtitles>;
using HearingImpairedCaptionsSequence = Sequence<SequenceKind::HearingImpairedCaptions>;
using ForcedNarrativeSequence = Sequence<SequenceKind::ForcedNarrative>;
using IABSequence = Sequence<SequenceKind::IAB>;
using ISXDSequence = Sequence<SequenceKind::ISXD>;

// Uniform access to a sequence of any kind; borrows the sequence.
class SequenceAccess {
  public:
    SequenceAccess(const SequenceFields& sequence) : sequence_(&sequence) {}

    const ImfUuid& id() const { return sequence_->id; }
    const ImfUuid& track_id() const { return sequence_->track_id; }
    const cpl::ResourceList& resource_list() const { return sequence_->resource_list; }

  private:
    const SequenceFields* sequence_;
};

// A sequence together with the kind name of its list ("MainImage", "MainAudio", ...).
struct TypedSequence {
    SequenceAccess sequence;
    std::string_view kind;
};

struct SequenceList {
    std::vector<MarkerSequence> marker_sequence;
    std::vector<MainImageSequence> main_image_sequence;
    std::vector<MainAudioSequence> main_audio_sequence;
    std::vector<SubtitlesSequence> subtitles_sequence;  // also read from MainSubtitleSequence
    std::vector<HearingImpairedCaptionsSequence> hearing_impaired_captions_sequence;
    std::vector<ForcedNarrativeSequence> forced_narrative_sequence;
    std::vector<IABSequence> iab_sequence;
    std::vector<ISXDSequence> isxd_sequence;

    // Every sequence of the seven non-marker lists, list by list, each in document order.
    std::vector<SequenceAccess> all_sequences() const;
    // The same sequences, each paired with its list's kind name.
    std::vector<TypedSequence> all_sequences_typed() const;

    friend bool operator==(const SequenceList&, const SequenceList&) = default;
};

struct Segment {
    ImfUuid id;
    cpl::SequenceList sequence_list;

    friend bool operator==(const Segment&, const Segment&) = default;
};

struct SegmentList {
    std::vector<Segment> segment;

    friend bool operator==(const SegmentList&, const SegmentList&) = default;
};

}  // namespace pelvane::cpl
