// Writing the CPL model as JSON; the essence descriptors are written by their own module.
#include "core/cpl/cpl_json.hpp"
#include "core/cpl/value_types.hpp"

#include <optional>
#include <vector>

#include "core/diagnostics/json.hpp"

namespace pelvane::cpl {
namespace {

using Json = nlohmann::ordered_json;

using diagnostics::optional_to_json;

template <typename T, typename Write>
Json optional_record(const std::optional<T>& value, Write&& write) {
    return value ? write(*value) : Json(nullptr);
}

template <typename T, typename Write>
Json array_of(const std::vector<T>& items, Write&& write) {
    Json array = Json::array();
    for (const T& item : items) array.push_back(write(item));
    return array;
}

// "text", or {"$text": text, "@scope": scope} when there is a scope.
Json kind_with_scope(std::string text, const std::optional<std::string>& scope) {
    if (!scope) return Json(std::move(text));
    Json object = Json::object();
    object["$text"] = std::move(text);
    object["@scope"] = *scope;
    return object;
}

Json content_version_to_json(const ContentVersion& version) {
    Json object = Json::object();
    object["Id"] = version.id;
    object["LabelText"] = optional_to_json(version.label_text);
    return object;
}

Json content_version_list_to_json(const ContentVersionList& list) {
    Json object = Json::object();
    object["ContentVersion"] = array_of(list.content_version, content_version_to_json);
    return object;
}

Json audience_to_json(const AudienceElement& audience) {
    Json object = Json::object();
    object["@scope"] = optional_to_json(audience.scope);
    object["$text"] = optional_to_json(audience.text);
    return object;
}

Json rating_to_json(const ContentMaturityRating& rating) {
    Json object = Json::object();
    object["Agency"] = rating.agency;
    object["Rating"] = optional_to_json(rating.rating);
    object["Audience"] = optional_record(rating.audience, audience_to_json);
    return object;
}

Json locale_to_json(const Locale& locale) {
    Json object = Json::object();
    object["LanguageList"] = optional_record(locale.language_list, [](const LanguageList& list) {
        Json languages = Json::object();
        languages["Language"] =
            array_of(list.language, [](const LanguageTag& tag) { return Json(tag); });
        return languages;
    });
    object["RegionList"] = optional_record(locale.region_list, [](const RegionList& list) {
        Json regions = Json::object();
        regions["Region"] = list.region;
        return regions;
    });
    object["ContentMaturityRatingList"] = optional_record(
        locale.content_maturity_rating_list, [](const ContentMaturityRatingList& list) {
            Json ratings = Json::object();
            ratings["ContentMaturityRating"] =
                array_of(list.content_maturity_rating, rating_to_json);
            return ratings;
        });
    return object;
}

Json locale_list_to_json(const LocaleList& list) {
    Json object = Json::object();
    object["Locale"] = array_of(list.locale, locale_to_json);
    return object;
}

Json extension_properties_to_json(const ExtensionProperties& properties) {
    Json object = Json::object();
    object["ApplicationIdentification"] = optional_to_json(properties.application_identification);
    object["MaxCLL"] = optional_to_json(properties.max_cll);
    object["MaxFALL"] = optional_to_json(properties.max_fall);
    return object;
}

Json composition_timecode_to_json(const CompositionTimecode& timecode) {
    Json object = Json::object();
    object["TimecodeDropFrame"] = optional_to_json(timecode.timecode_drop_frame);
    object["TimecodeRate"] = optional_to_json(timecode.timecode_rate);
    object["TimecodeStartAddress"] = optional_to_json(timecode.timecode_start_address);
    return object;
}

Json marker_to_json(const MarkerInfo& marker) {
    Json object = Json::object();
    object["Annotation"] = optional_to_json(marker.annotation);
    object["Label"] = marker_label_to_json(marker.label);
    object["Offset"] = marker.offset;
    return object;
}

Json resource_to_json(const Resource& resource) {
    Json object = Json::object();
    object["Id"] = resource.id;
    object["Annotation"] = optional_to_json(resource.annotation);
    object["EditRate"] = optional_to_json(resource.edit_rate);
    object["IntrinsicDuration"] = resource.intrinsic_duration;
    object["EntryPoint"] = optional_to_json(resource.entry_point);
    object["SourceDuration"] = optional_to_json(resource.source_duration);
    object["SourceEncoding"] = optional_to_json(resource.source_encoding);
    object["TrackFileId"] = optional_to_json(resource.track_file_id);
    object["RepeatCount"] = optional_to_json(resource.repeat_count);
    object["KeyId"] = optional_to_json(resource.key_id);
    object["Hash"] = optional_to_json(resource.hash);
    object["Marker"] = array_of(resource.marker, marker_to_json);
    return object;
}

Json sequence_to_json(const SequenceFields& sequence) {
    Json resources = Json::object();
    resources["Resource"] = array_of(sequence.resource_list.resource, resource_to_json);
    Json object = Json::object();
    object["Id"] = sequence.id;
    object["TrackId"] = sequence.track_id;
    object["ResourceList"] = std::move(resources);
    return object;
}

Json sequence_list_to_json(const SequenceList& list) {
    auto sequences = [](const auto& items) { return array_of(items, sequence_to_json); };
    Json object = Json::object();
    object["MarkerSequence"] = sequences(list.marker_sequence);
    object["MainImageSequence"] = sequences(list.main_image_sequence);
    object["MainAudioSequence"] = sequences(list.main_audio_sequence);
    object["SubtitlesSequence"] = sequences(list.subtitles_sequence);
    object["HearingImpairedCaptionsSequence"] = sequences(list.hearing_impaired_captions_sequence);
    object["ForcedNarrativeSequence"] = sequences(list.forced_narrative_sequence);
    object["IABSequence"] = sequences(list.iab_sequence);
    object["ISXDSequence"] = sequences(list.isxd_sequence);
    return object;
}

Json segment_to_json(const Segment& segment) {
    Json object = Json::object();
    object["Id"] = segment.id;
    object["SequenceList"] = sequence_list_to_json(segment.sequence_list);
    return object;
}

}  // namespace

Json content_kind_to_json(const ContentKindElement& kind) {
    return kind_with_scope(to_string(kind.value), kind.scope);
}

Json marker_label_to_json(const MarkerLabelElement& label) {
    return kind_with_scope(to_string(label.label), label.scope);
}

Json segment_list_to_json(const SegmentList& list) {
    Json object = Json::object();
    object["Segment"] = array_of(list.segment, segment_to_json);
    return object;
}

Json composition_playlist_to_json(const CompositionPlaylist& cpl) {
    Json object = Json::object();
    object["Id"] = cpl.id;
    object["Annotation"] = optional_to_json(cpl.annotation);
    object["IssueDate"] = cpl.issue_date;
    object["Issuer"] = optional_to_json(cpl.issuer);
    object["Creator"] = optional_to_json(cpl.creator);
    object["ContentOriginator"] = optional_to_json(cpl.content_originator);
    object["ContentTitle"] = cpl.content_title;
    object["ContentKind"] = content_kind_to_json(cpl.content_kind);
    object["ContentVersionList"] =
        optional_record(cpl.content_version_list, content_version_list_to_json);
    object["EssenceDescriptorList"] =
        optional_record(cpl.essence_descriptor_list, essence_descriptor_list_to_json);
    object["EditRate"] = optional_to_json(cpl.edit_rate);
    object["TotalRunningTime"] = optional_to_json(cpl.total_running_time);
    object["LocaleList"] = optional_record(cpl.locale_list, locale_list_to_json);
    object["ExtensionProperties"] =
        optional_record(cpl.extension_properties, extension_properties_to_json);
    object["CompositionTimecode"] =
        optional_record(cpl.composition_timecode, composition_timecode_to_json);
    object["SegmentList"] = segment_list_to_json(cpl.segment_list);
    return object;
}

std::string composition_playlist_to_pretty_json(const CompositionPlaylist& cpl) {
    return diagnostics::to_pretty_json(composition_playlist_to_json(cpl));
}

}  // namespace pelvane::cpl
