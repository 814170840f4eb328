// Member tables of the CPL records. The binding layer applies the matching rules; the readers
// here cover only what differs: scoped kind and label elements, language strings, language
// entries kept as read, and the separate runs of the subtitle list's two element names.
#include "core/cpl/cpl_records.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/bind/record.hpp"
#include "core/cpl/value_types.hpp"
#include "core/types/readers.hpp"
#include "core/types/text.hpp"

namespace pelvane::cpl {
namespace {

using bind::BindError;
using bind::Source;

// The raw members of a marker Label: its text and the scope, given as an attribute or as a child
// element.
struct ScopedText {
    std::optional<std::string> text;
    std::optional<std::string> scope_attribute;
    std::optional<std::string> scope_element;
};

// The members of a LanguageString element read member by member.
struct LanguageStringFields {
    std::optional<std::string> text;
    std::optional<std::string> language;
};

// The kind text and scope attribute of a ContentKind element; its scope elements are read apart.
struct KindText {
    std::optional<std::string> text;
    std::optional<std::string> scope_attribute;
};

constexpr auto bind_record(bind::Tag<KindText>) {
    return bind::record(bind::optional<&KindText::text>("$text").labelled("text"),
                        bind::optional<&KindText::scope_attribute>("@scope").labelled("scope"));
}

constexpr auto bind_record(bind::Tag<ScopedText>) {
    return bind::record(bind::optional<&ScopedText::text>("$text").labelled("text"),
                        bind::optional<&ScopedText::scope_attribute>("@scope").labelled("scope"),
                        bind::optional<&ScopedText::scope_element>("scope"));
}

constexpr auto bind_record(bind::Tag<LanguageStringFields>) {
    return bind::record(bind::optional<&LanguageStringFields::text>("$text").labelled("text"),
                        bind::optional<&LanguageStringFields::language>("@language", "language")
                            .labelled("language"));
}

std::optional<std::string> trimmed_or_absent(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::expected<LanguageString, BindError> read_language_string(const Source& source) {
    auto fields = bind::read_record<LanguageStringFields>(source);
    if (!fields) return std::unexpected(std::move(fields.error()));
    LanguageString value;
    value.text = std::move(fields->text).value_or(std::string());
    if (fields->language) value.language = trimmed_or_absent(*fields->language);
    return value;
}

// A locale's language entry is stored as the reader delivers it, without LanguageTag::parse.
std::expected<LanguageTag, BindError> read_language_entry(const Source& source) {
    auto text = source.text();
    if (!text) return std::unexpected(std::move(text.error()));
    return LanguageTag{std::move(*text)};
}

// A blank scope, as the attribute or as a scope element, leaves room for a later one; a scope
// after a kept one is a repeat. The scope elements are therefore walked here, in order.
std::expected<ContentKindElement, BindError> read_content_kind(const Source& source) {
    auto fields = bind::read_record<KindText>(source);
    if (!fields) return std::unexpected(std::move(fields.error()));
    ContentKindElement kind;
    if (fields->scope_attribute) kind.scope = trimmed_or_absent(*fields->scope_attribute);
    const xml::Document& document = source.document();
    const auto& nodes = document.nodes();
    for (auto child = nodes[source.node()].first_child; child; child = nodes[*child].next_sibling) {
        const xml::Element* element = document.element(*child);
        if (element == nullptr || bind::local_name(element->name.local_name) != "scope") continue;
        const Source scope = Source::element(document, *child, "scope");
        if (kind.scope) return std::unexpected(scope.located(BindError::duplicate_field("scope")));
        auto text = scope.text();
        if (!text) return std::unexpected(std::move(text.error()));
        kind.scope = trimmed_or_absent(*text);
    }
    kind.value = ContentKind::parse(fields->text.value_or(std::string()));
    return kind;
}

std::expected<MarkerLabelElement, BindError> read_marker_label(const Source& source) {
    auto fields = bind::read_record<ScopedText>(source);
    if (!fields) return std::unexpected(std::move(fields.error()));
    if (fields->scope_attribute && fields->scope_element) {
        return std::unexpected(source.located(BindError::duplicate_field("scope")));
    }
    MarkerLabelElement label;
    const auto& scope = fields->scope_attribute ? fields->scope_attribute : fields->scope_element;
    if (scope) label.scope = trimmed_or_absent(*scope);
    label.label = MarkerLabel::parse(fields->text.value_or(std::string()));
    return label;
}

std::expected<EssenceDescriptorList, BindError> read_descriptor_list(const Source& source) {
    return read_essence_descriptor_list(source.document(), source.node());
}

template <SequenceKind Kind>
std::expected<Sequence<Kind>, BindError> read_sequence(const Source& source) {
    auto fields = bind::read_record<SequenceFields>(source);
    if (!fields) return std::unexpected(std::move(fields.error()));
    Sequence<Kind> sequence;
    static_cast<SequenceFields&>(sequence) = std::move(*fields);
    return sequence;
}

// The subtitle list has two element names, each with runs of its own: an element directly after
// one of the other name starts a second run of the list. Earlier runs are caught by the binding.
std::expected<SubtitlesSequence, BindError> read_subtitles_sequence(const Source& source) {
    const xml::Document& document = source.document();
    const auto& nodes = document.nodes();
    const std::string_view own = bind::local_name(document.element(source.node())->name.local_name);
    for (auto sibling = nodes[source.node()].prev_sibling; sibling;
         sibling = nodes[*sibling].prev_sibling) {
        const xml::Element* element = document.element(*sibling);
        if (element == nullptr) continue;
        const std::string_view name = bind::local_name(element->name.local_name);
        if (name != own && (name == "SubtitlesSequence" || name == "MainSubtitleSequence")) {
            return std::unexpected(source.located(BindError::duplicate_field("SubtitlesSequence")));
        }
        break;
    }
    return read_sequence<SequenceKind::Subtitles>(source);
}

constexpr auto kUuid = bind::adapt<read_uuid_text>;
constexpr auto kOptionalUuid = bind::adapt<read_optional_uuid_text>;
constexpr auto kEditRate = bind::adapt<de_optional_edit_rate>;

}  // namespace

// Hooks of the model records, found by the binding layer through argument-dependent lookup.

constexpr auto bind_record(bind::Tag<MarkerInfo>) {
    return bind::record(bind::optional<&MarkerInfo::annotation>("Annotation"),
                        bind::required<&MarkerInfo::label, &read_marker_label>("Label"),
                        bind::required<&MarkerInfo::offset>("Offset"));
}

constexpr auto bind_record(bind::Tag<Resource>) {
    return bind::record(bind::required<&Resource::id, kUuid>("Id"),
                        bind::optional<&Resource::annotation, &read_language_string>("Annotation"),
                        bind::optional<&Resource::edit_rate, kEditRate>("EditRate"),
                        bind::required<&Resource::intrinsic_duration>("IntrinsicDuration"),
                        bind::optional<&Resource::entry_point>("EntryPoint"),
                        bind::optional<&Resource::source_duration>("SourceDuration"),
                        bind::optional<&Resource::source_encoding, kOptionalUuid>("SourceEncoding"),
                        bind::optional<&Resource::track_file_id, kOptionalUuid>("TrackFileId"),
                        bind::optional<&Resource::repeat_count>("RepeatCount"),
                        bind::optional<&Resource::key_id, kOptionalUuid>("KeyId"),
                        bind::optional<&Resource::hash>("Hash"),
                        bind::list<&Resource::marker>("Marker"));
}

constexpr auto bind_record(bind::Tag<ResourceList>) {
    return bind::record(bind::list<&ResourceList::resource>("Resource"));
}

constexpr auto bind_record(bind::Tag<SequenceFields>) {
    return bind::record(bind::required<&SequenceFields::id, kUuid>("Id"),
                        bind::required<&SequenceFields::track_id, kUuid>("TrackId"),
                        bind::required<&SequenceFields::resource_list>("ResourceList"));
}

constexpr auto bind_record(bind::Tag<SequenceList>) {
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

constexpr auto bind_record(bind::Tag<Segment>) {
    return bind::record(bind::required<&Segment::id, kUuid>("Id"),
                        bind::required<&Segment::sequence_list>("SequenceList"));
}

constexpr auto bind_record(bind::Tag<SegmentList>) {
    return bind::record(bind::list<&SegmentList::segment>("Segment"));
}

constexpr auto bind_record(bind::Tag<ContentVersion>) {
    return bind::record(
        bind::required<&ContentVersion::id>("Id"),
        bind::optional<&ContentVersion::label_text, &read_language_string>("LabelText"));
}

constexpr auto bind_record(bind::Tag<ContentVersionList>) {
    return bind::record(
        bind::required_list<&ContentVersionList::content_version>("ContentVersion"));
}

constexpr auto bind_record(bind::Tag<LanguageList>) {
    return bind::record(
        bind::required_list<&LanguageList::language, &read_language_entry>("Language"));
}

constexpr auto bind_record(bind::Tag<RegionList>) {
    return bind::record(bind::required_list<&RegionList::region>("Region"));
}

constexpr auto bind_record(bind::Tag<AudienceElement>) {
    return bind::record(bind::optional<&AudienceElement::scope>("@scope"),
                        bind::optional<&AudienceElement::text>("$text"));
}

constexpr auto bind_record(bind::Tag<ContentMaturityRating>) {
    return bind::record(bind::required<&ContentMaturityRating::agency>("Agency"),
                        bind::optional<&ContentMaturityRating::rating>("Rating"),
                        bind::optional<&ContentMaturityRating::audience>("Audience"));
}

constexpr auto bind_record(bind::Tag<ContentMaturityRatingList>) {
    return bind::record(bind::required_list<&ContentMaturityRatingList::content_maturity_rating>(
        "ContentMaturityRating"));
}

constexpr auto bind_record(bind::Tag<Locale>) {
    return bind::record(
        bind::optional<&Locale::language_list>("LanguageList"),
        bind::optional<&Locale::region_list>("RegionList"),
        bind::optional<&Locale::content_maturity_rating_list>("ContentMaturityRatingList"));
}

constexpr auto bind_record(bind::Tag<LocaleList>) {
    return bind::record(bind::list<&LocaleList::locale>("Locale"));
}

constexpr auto bind_record(bind::Tag<ExtensionProperties>) {
    return bind::record(bind::optional<&ExtensionProperties::application_identification>(
                            "ApplicationIdentification"),
                        bind::optional<&ExtensionProperties::max_cll>("MaxCLL"),
                        bind::optional<&ExtensionProperties::max_fall>("MaxFALL"));
}

constexpr auto bind_record(bind::Tag<CompositionTimecode>) {
    return bind::record(
        bind::optional<&CompositionTimecode::timecode_drop_frame>("TimecodeDropFrame"),
        bind::optional<&CompositionTimecode::timecode_rate>("TimecodeRate"),
        bind::optional<&CompositionTimecode::timecode_start_address>("TimecodeStartAddress"));
}

constexpr auto bind_record(bind::Tag<CompositionPlaylist>) {
    using C = CompositionPlaylist;
    return bind::record(
        bind::required<&C::id, kUuid>("Id"),
        bind::optional<&C::annotation, &read_language_string>("Annotation"),
        bind::required<&C::issue_date>("IssueDate"),
        bind::optional<&C::issuer, &read_language_string>("Issuer"),
        bind::optional<&C::creator, &read_language_string>("Creator"),
        bind::optional<&C::content_originator, &read_language_string>("ContentOriginator"),
        bind::required<&C::content_title, &read_language_string>("ContentTitle"),
        bind::optional<&C::content_kind, &read_content_kind>("ContentKind"),
        bind::optional<&C::content_version_list>("ContentVersionList"),
        bind::optional<&C::essence_descriptor_list, &read_descriptor_list>("EssenceDescriptorList"),
        bind::optional<&C::edit_rate, kEditRate>("EditRate"),
        bind::optional<&C::total_running_time>("TotalRunningTime"),
        bind::optional<&C::locale_list>("LocaleList"),
        bind::optional<&C::extension_properties>("ExtensionProperties"),
        bind::optional<&C::composition_timecode>("CompositionTimecode"),
        bind::required<&C::segment_list>("SegmentList"));
}

std::expected<CompositionPlaylist, bind::BindError> read_composition_playlist(
    const xml::Document& document) {
    return bind::read_root<CompositionPlaylist>(document);
}

}  // namespace pelvane::cpl
