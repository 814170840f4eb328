// Member tables of the CPL records, from the root element down to markers: the reader and the
// JSON form are both derived from them. The readers named here cover only what differs from the
// binding rules: scoped kind and label elements, language strings, language entries kept as
// read, and the separate runs of the subtitle list's two element names.
#pragma once

#include <expected>

#include "core/bind/record.hpp"
#include "core/cpl/composition_playlist.hpp"
#include "core/cpl/cpl_json.hpp"
#include "core/cpl/essence_descriptor_bind.hpp"
#include "core/cpl/value_types.hpp"
#include "core/types/readers.hpp"

namespace pelvane::cpl {

// Value readers of the CPL members, kept out of the enclosing namespace.
namespace cpl_readers {

// Readers for the members the generic binding rules do not cover. Each one returns a BindError
// instead of a value when its element cannot be read.
std::expected<LanguageString, bind::BindError> read_language_string(const bind::Source& source);
std::expected<LanguageTag, bind::BindError> read_language_entry(const bind::Source& source);
std::expected<ContentKindElement, bind::BindError> read_content_kind(const bind::Source& source);
std::expected<MarkerLabelElement, bind::BindError> read_marker_label(const bind::Source& source);
std::expected<EssenceDescriptorList, bind::BindError> read_descriptor_list(
    const bind::Source& source);
std::expected<SubtitlesSequence, bind::BindError> read_subtitles_sequence(
    const bind::Source& source);

// bind::adapt turns the plain text readers into member readers. Required ids use uuid, while
// optional ids, such as a Resource's TrackFileId, use optional_uuid.
inline constexpr auto uuid = bind::adapt<read_uuid_text>;
inline constexpr auto optional_uuid = bind::adapt<read_optional_uuid_text>;
inline constexpr auto edit_rate = bind::adapt<de_optional_edit_rate>;

}  // namespace cpl_readers

// Entries are listed in element order, which is also the JSON key order. The Label goes through
// the scoped label reader, so its scope attribute is kept with it.
constexpr auto bind_record(bind::Tag<MarkerInfo>) {
    using namespace cpl_readers;
    return bind::record(bind::optional<&MarkerInfo::annotation>("Annotation"),
                        bind::required<&MarkerInfo::label, &read_marker_label>("Label"),
                        bind::required<&MarkerInfo::offset>("Offset"));
}

// Every UUID-valued optional member goes through optional_uuid. Marker uses list, so a Resource
// may carry any number of Marker elements, including none.
constexpr auto bind_record(bind::Tag<Resource>) {
    using namespace cpl_readers;
    using R = Resource;
    return bind::record(bind::required<&R::id, uuid>("Id"),
                        bind::optional<&R::annotation, &read_language_string>("Annotation"),
                        bind::optional<&R::edit_rate, edit_rate>("EditRate"),
                        bind::required<&R::intrinsic_duration>("IntrinsicDuration"),
                        bind::optional<&R::entry_point>("EntryPoint"),
                        bind::optional<&R::source_duration>("SourceDuration"),
                        bind::optional<&R::source_encoding, optional_uuid>("SourceEncoding"),
                        bind::optional<&R::track_file_id, optional_uuid>("TrackFileId"),
                        bind::optional<&R::repeat_count>("RepeatCount"),
                        bind::optional<&R::key_id, optional_uuid>("KeyId"),
                        bind::optional<&R::hash>("Hash"), bind::list<&R::marker>("Marker"));
}

// A list of Resource elements, read in element order.
constexpr auto bind_record(bind::Tag<ResourceList>) {
    return bind::record(bind::list<&ResourceList::resource>("Resource"));
}

// These are the fields shared by every sequence kind, and the only ones the sequence readers and
// writers below handle.
constexpr auto bind_record(bind::Tag<SequenceFields>) {
    using namespace cpl_readers;
    return bind::record(bind::required<&SequenceFields::id, uuid>("Id"),
                        bind::required<&SequenceFields::track_id, uuid>("TrackId"),
                        bind::required<&SequenceFields::resource_list>("ResourceList"));
}

// A sequence of any kind is read, and written, as the fields all kinds share.
template <typename BasicJsonType, SequenceKind Kind>
void to_json(BasicJsonType& json, const Sequence<Kind>& sequence) {
    // The cast makes the JSON come from the SequenceFields table alone, so any member that
    // Sequence<Kind> adds beyond it is not written.
    json = bind::to_json_object(static_cast<const SequenceFields&>(sequence));
}
template <SequenceKind Kind>
void write_json(bind::JsonValue& slot, const Sequence<Kind>& sequence) {
    // The in-place form of the same base-only JSON.
    bind::write_json_object(slot, static_cast<const SequenceFields&>(sequence));
}

namespace cpl_readers {

// Reads the shared fields, then assigns them into the base of a default-constructed
// Sequence<Kind>; members outside the base keep their defaults. A read error is passed up
// unchanged.
template <SequenceKind Kind>
std::expected<Sequence<Kind>, bind::BindError> read_sequence(const bind::Source& source) {
    auto fields = bind::read_record<SequenceFields>(source);
    if (!fields) return std::unexpected(std::move(fields.error()));
    Sequence<Kind> sequence;
    static_cast<SequenceFields&>(sequence) = std::move(*fields);
    return sequence;
}

}  // namespace cpl_readers

// Each sequence kind fills its own list. The subtitle list accepts two element names and is read
// by its own reader rather than by read_sequence.
constexpr auto bind_record(bind::Tag<SequenceList>) {
    using namespace cpl_readers;
    using S = SequenceList;
    return bind::record(
        bind::list<&S::marker_sequence, &read_sequence<SequenceKind::Marker>>("MarkerSequence"),
        bind::list<&S::main_image_sequence, &read_sequence<SequenceKind::MainImage>>(
            "MainImageSequence"),
        bind::list<&S::main_audio_sequence, &read_sequence<SequenceKind::MainAudio>>(
            "MainAudioSequence"),
        bind::list<&S::subtitles_sequence, &read_subtitles_sequence>("SubtitlesSequence",
                                                                     "MainSubtitleSequence"),
        bind::list<&S::hearing_impaired_captions_sequence,
                   &read_sequence<SequenceKind::HearingImpairedCaptions>>(
            "HearingImpairedCaptionsSequence"),
        bind::list<&S::forced_narrative_sequence, &read_sequence<SequenceKind::ForcedNarrative>>(
            "ForcedNarrativeSequence"),
        bind::list<&S::iab_sequence, &read_sequence<SequenceKind::IAB>>("IABSequence"),
        bind::list<&S::isxd_sequence, &read_sequence<SequenceKind::ISXD>>("ISXDSequence"));
}

// A segment needs both its Id and its SequenceList.
constexpr auto bind_record(bind::Tag<Segment>) {
    using namespace cpl_readers;
    return bind::record(bind::required<&Segment::id, uuid>("Id"),
                        bind::required<&Segment::sequence_list>("SequenceList"));
}

// A list of Segment elements, read in element order.
constexpr auto bind_record(bind::Tag<SegmentList>) {
    return bind::record(bind::list<&SegmentList::segment>("Segment"));
}

constexpr auto bind_record(bind::Tag<ContentVersion>) {
    using namespace cpl_readers;
    return bind::record(
        bind::required<&ContentVersion::id>("Id"),
        bind::optional<&ContentVersion::label_text, &read_language_string>("LabelText"));
}

// This list uses required_list where most other lists here use list.
constexpr auto bind_record(bind::Tag<ContentVersionList>) {
    return bind::record(
        bind::required_list<&ContentVersionList::content_version>("ContentVersion"));
}

// Language entries are read by read_language_entry, which keeps them as read.
constexpr auto bind_record(bind::Tag<LanguageList>) {
    using namespace cpl_readers;
    return bind::record(
        bind::required_list<&LanguageList::language, &read_language_entry>("Language"));
}

constexpr auto bind_record(bind::Tag<RegionList>) {
    return bind::record(bind::required_list<&RegionList::region>("Region"));
}

// "@scope" names the element's scope attribute and "$text" its text content, the same keys the
// JSON form uses.
constexpr auto bind_record(bind::Tag<AudienceElement>) {
    return bind::record(bind::optional<&AudienceElement::scope>("@scope"),
                        bind::optional<&AudienceElement::text>("$text"));
}

// Agency is the only required child; Rating and Audience may be absent.
constexpr auto bind_record(bind::Tag<ContentMaturityRating>) {
    return bind::record(bind::required<&ContentMaturityRating::agency>("Agency"),
                        bind::optional<&ContentMaturityRating::rating>("Rating"),
                        bind::optional<&ContentMaturityRating::audience>("Audience"));
}

constexpr auto bind_record(bind::Tag<ContentMaturityRatingList>) {
    return bind::record(bind::required_list<&ContentMaturityRatingList::content_maturity_rating>(
        "ContentMaturityRating"));
}

// Every child list of a Locale is optional, so an empty Locale element still binds.
constexpr auto bind_record(bind::Tag<Locale>) {
    return bind::record(
        bind::optional<&Locale::language_list>("LanguageList"),
        bind::optional<&Locale::region_list>("RegionList"),
        bind::optional<&Locale::content_maturity_rating_list>("ContentMaturityRatingList"));
}

constexpr auto bind_record(bind::Tag<LocaleList>) {
    return bind::record(bind::list<&LocaleList::locale>("Locale"));
}

// ApplicationIdentification is stored as read; the constraint validators split it into tokens
// later.
constexpr auto bind_record(bind::Tag<ExtensionProperties>) {
    return bind::record(bind::optional<&ExtensionProperties::application_identification>(
                            "ApplicationIdentification"),
                        bind::optional<&ExtensionProperties::max_cll>("MaxCLL"),
                        bind::optional<&ExtensionProperties::max_fall>("MaxFALL"));
}

// Each of the three timecode children is optional.
constexpr auto bind_record(bind::Tag<CompositionTimecode>) {
    return bind::record(
        bind::optional<&CompositionTimecode::timecode_drop_frame>("TimecodeDropFrame"),
        bind::optional<&CompositionTimecode::timecode_rate>("TimecodeRate"),
        bind::optional<&CompositionTimecode::timecode_start_address>("TimecodeStartAddress"));
}

// The members not read from the XML (the source text, the namespace, the signature flags) are not
// listed, so they are neither read nor written.
constexpr auto bind_record(bind::Tag<CompositionPlaylist>) {
    using namespace cpl_readers;
    using C = CompositionPlaylist;
    // Id, IssueDate, ContentTitle and SegmentList are required. ContentKind is optional, but its
    // member has a default, so a CPL without it still holds Other "unknown".
    return bind::record(
        bind::required<&C::id, uuid>("Id"),
        bind::optional<&C::annotation, &read_language_string>("Annotation"),
        bind::required<&C::issue_date>("IssueDate"),
        bind::optional<&C::issuer, &read_language_string>("Issuer"),
        bind::optional<&C::creator, &read_language_string>("Creator"),
        bind::optional<&C::content_originator, &read_language_string>("ContentOriginator"),
        bind::required<&C::content_title, &read_language_string>("ContentTitle"),
        bind::optional<&C::content_kind, &read_content_kind>("ContentKind"),
        bind::optional<&C::content_version_list>("ContentVersionList"),
        bind::optional<&C::essence_descriptor_list, &read_descriptor_list>("EssenceDescriptorList"),
        bind::optional<&C::edit_rate, edit_rate>("EditRate"),
        bind::optional<&C::total_running_time>("TotalRunningTime"),
        bind::optional<&C::locale_list>("LocaleList"),
        bind::optional<&C::extension_properties>("ExtensionProperties"),
        bind::optional<&C::composition_timecode>("CompositionTimecode"),
        bind::required<&C::segment_list>("SegmentList"));
}

}  // namespace pelvane::cpl
