// Member tables of the essence descriptor records for the data-binding layer: element names,
// second names, occurrence and the lenient value readers.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/bind/record.hpp"
#include "core/bind/text.hpp"
#include "core/cpl/descriptors/data_descriptor.hpp"
#include "core/cpl/descriptors/picture_descriptors.hpp"
#include "core/cpl/descriptors/picture_sub_descriptors.hpp"
#include "core/cpl/descriptors/sound_descriptors.hpp"
#include "core/cpl/descriptors/timed_text_descriptor.hpp"
#include "core/cpl/value_types.hpp"
#include "core/types/readers.hpp"

namespace pelvane::cpl {

// Value readers of the descriptor members, kept out of the enclosing namespace.
namespace desc_readers {

// A reader from a lenient text function that cannot fail (an optional value or a list).
template <auto F>
auto lenient(const bind::Source& source)
    -> std::expected<std::invoke_result_t<decltype(F), std::string_view>, bind::BindError> {
    // Only a failing text read becomes a BindError. Text that F cannot make sense of yields
    // whatever F returns for it, so the member's text never fails the record. The return type is
    // F's result for a string_view.
    auto text = source.text();
    if (!text) return std::unexpected(std::move(text.error()));
    return F(std::string_view(*text));
}

inline constexpr auto rate = bind::adapt<de_optional_edit_rate>;
// Each reader is the address of one lenient instantiation, passed to bind::optional as a template
// argument after the member pointer.
inline constexpr auto language_tag = &lenient<de_optional_language_tag>;
inline constexpr auto mca_tag_symbol = &lenient<de_optional_mca_tag_symbol>;
// The four UL-typed readers share the de_optional_ul_type template, instantiated once per target
// type.
inline constexpr auto color_primaries = &lenient<de_optional_ul_type<ColorPrimaries>>;
inline constexpr auto transfer_characteristic =
    &lenient<de_optional_ul_type<TransferCharacteristic>>;
inline constexpr auto coding_equations = &lenient<de_optional_ul_type<CodingEquations>>;
inline constexpr auto video_codec = &lenient<de_optional_ul_type<VideoCodec>>;
inline constexpr auto color_siting = &lenient<de_optional_color_siting>;
inline constexpr auto language_tag_list = &lenient<de_optional_language_tag_list>;

// PaletteLayout is an RGBA layout, which the RegXML form of ST 377-1 writes as RGBAComponent
// children: the member keeps the element's own text and skips the children, as a record skips
// elements it has no member for, instead of failing the whole CPL.
inline std::expected<std::string, bind::BindError> text_beside_children(
    const bind::Source& source) {
    // A source that is not an element has no children to pass over, so its plain text is returned.
    if (!source.is_element()) return source.text();
    const auto& document = source.document();
    const auto& nodes = document.nodes();
    std::string out;
    // run marks the first node of the current stretch of non-element children; it is empty between
    // stretches.
    xml::OptNodeId run;
    for (auto child = nodes[source.node()].first_child; child; child = nodes[*child].next_sibling) {
        if (nodes[*child].kind != xml::NodeKind::Element) {
            // Only the stretch's first node is recorded; the following non-element nodes belong to
            // it until an element appears.
            if (!run) run = child;
            continue;
        }
        // An element closes the stretch, which is handed to append_text_run from run up to this
        // element. Text on both sides of an RGBAComponent child therefore ends up in one string.
        if (run) bind::append_text_run(document, run, child, out);
        // Clearing run here makes the next stretch start after this element.
        run = std::nullopt;
    }
    // A stretch that reaches the last child has no closing element; nullopt as the end stands for
    // the end of the child list.
    if (run) bind::append_text_run(document, run, std::nullopt, out);
    // An element whose children are all elements gives an empty string, not an error.
    return out;
}

// ElectrospatialFormulation is an enumeration of ST 377-1, which RegXML writes by its symbol:
// the symbols of the SMPTE Types register read as their codes, any other text as a number.
struct ElectrospatialSymbol {
    std::string_view symbol;
    std::uint32_t code;
};

// The codes are not contiguous. Codes not in the table can only be given as numeric text, which
// reaches the integer reader below.
inline constexpr std::array<ElectrospatialSymbol, 9> kElectrospatialSymbols = {{
    {"ElectroSpatialFormulation_Default", 0},
    {"ElectroSpatialFormulation_TwoChannelMode", 1},
    {"ElectroSpatialFormulation_SingleChannelMode", 2},
    {"ElectroSpatialFormulation_PrimarySecondaryMode", 3},
    {"ElectroSpatialFormulation_StereophonicMode", 4},
    {"ElectroSpatialFormulation_SingleChannelDoubleSamplingFrequencyMode", 7},
    {"ElectroSpatialFormulation_StereoLeftChannelDoubleSamplingFrequencyMode", 8},
    {"ElectroSpatialFormulation_StereoRightChannelDoubleSamplingFrequencyMode", 9},
    {"ElectroSpatialFormulation_MultiChannelMode", 15},
}};

// The text must equal a symbol exactly as source.text() returns it; otherwise the same source is
// read as an unsigned 32-bit integer. ElectroSpatialFormulation_MultiChannelMode gives 15, and the
// text 15 also gives 15. Text that is neither fails with the integer reader's error, unlike the
// lenient readers above.
inline std::expected<std::uint32_t, bind::BindError> electrospatial_formulation(
    const bind::Source& source) {
    auto text = source.text();
    if (!text) return std::unexpected(std::move(text.error()));
    for (const auto& entry : kElectrospatialSymbols) {
        if (*text == entry.symbol) return entry.code;
    }
    // The source is read again, and read_integer applies its own parsing and errors to the same
    // text.
    return bind::read_integer<std::uint32_t>(source);
}

}  // namespace desc_readers

// Picture sub-descriptors. None of them has a second name; Code and ComponentSize keep their
// defaults (empty, 0) when absent.

constexpr auto bind_record(bind::Tag<RGBALayoutComponent>) {
    using R = RGBALayoutComponent;
    return bind::record(bind::optional<&R::code>("Code"),
                        bind::optional<&R::component_size>("ComponentSize"));
}

// Repeated RGBAComponent children go into one list member, unlike the members bound with
// bind::optional.
constexpr auto bind_record(bind::Tag<J2CLayout>) {
    return bind::record(bind::list<&J2CLayout::rgba_component>("RGBAComponent"));
}

constexpr auto bind_record(bind::Tag<J2KExtendedCapabilities>) {
    return bind::record(bind::optional<&J2KExtendedCapabilities::pcap>("Pcap"));
}

constexpr auto bind_record(bind::Tag<J2KComponentSizing>) {
    using R = J2KComponentSizing;
    // Each of Ssiz, XRSiz and YRSiz is bound as a separate optional member.
    return bind::record(bind::optional<&R::ssiz>("Ssiz"), bind::optional<&R::xrsiz>("XRSiz"),
                        bind::optional<&R::yrsiz>("YRSiz"));
}

constexpr auto bind_record(bind::Tag<PictureComponentSizing>) {
    return bind::record(
        bind::list<&PictureComponentSizing::j2k_component_sizing>("J2KComponentSizing"));
}

// The size and offset members each come from the element of the same name. J2CLayout,
// J2KExtendedCapabilities and PictureComponentSizing are nested records with their own tables
// above.
constexpr auto bind_record(bind::Tag<JPEG2000SubDescriptor>) {
    using R = JPEG2000SubDescriptor;
    return bind::record(bind::optional<&R::instance_id>("InstanceID"),
                        bind::optional<&R::rsiz>("Rsiz"), bind::optional<&R::xsiz>("Xsiz"),
                        bind::optional<&R::ysiz>("Ysiz"), bind::optional<&R::xosiz>("XOsiz"),
                        bind::optional<&R::yosiz>("YOsiz"), bind::optional<&R::xtsiz>("XTsiz"),
                        bind::optional<&R::ytsiz>("YTsiz"), bind::optional<&R::xtosiz>("XTOsiz"),
                        bind::optional<&R::ytosiz>("YTOsiz"), bind::optional<&R::csiz>("Csiz"),
                        bind::optional<&R::coding_style_default>("CodingStyleDefault"),
                        bind::optional<&R::quantization_default>("QuantizationDefault"),
                        bind::optional<&R::j2c_layout>("J2CLayout"),
                        bind::optional<&R::j2k_extended_capabilities>("J2KExtendedCapabilities"),
                        bind::optional<&R::picture_component_sizing>("PictureComponentSizing"));
}

// The three PHDR members take the long element names as written, each prefixed with
// PHDRMetadataTrackSubDescriptor_.
constexpr auto bind_record(bind::Tag<PHDRMetadataTrackSubDescriptor>) {
    using R = PHDRMetadataTrackSubDescriptor;
    return bind::record(bind::optional<&R::instance_id>("InstanceID"),
                        bind::optional<&R::phdr_metadata_track_sub_descriptor_data_definition>(
                            "PHDRMetadataTrackSubDescriptor_DataDefinition"),
                        bind::optional<&R::phdr_metadata_track_sub_descriptor_simple_payload_sid>(
                            "PHDRMetadataTrackSubDescriptor_SimplePayloadSID"),
                        bind::optional<&R::phdr_metadata_track_sub_descriptor_source_track_id>(
                            "PHDRMetadataTrackSubDescriptor_SourceTrackID"));
}

// Each sub-descriptor kind is bound as a single optional member, not a list.
constexpr auto bind_record(bind::Tag<VideoSubDescriptors>) {
    using R = VideoSubDescriptors;
    return bind::record(
        bind::optional<&R::phdr_metadata_track_sub_descriptor>("PHDRMetadataTrackSubDescriptor"),
        bind::optional<&R::jpeg2000_sub_descriptor>("JPEG2000SubDescriptor"));
}

// Picture descriptors. Only the CDCI descriptor takes InstanceID as a second name of its first
// member; an RGBA descriptor skips an InstanceUID element.

constexpr auto bind_record(bind::Tag<CDCIDescriptor>) {
    using R = CDCIDescriptor;
    // SampleRate uses the rate adapter. The colour ULs, PictureCompression and ColorSiting go
    // through the lenient readers, so unreadable text in those elements does not fail the
    // descriptor. The remaining members use their type's own reader.
    return bind::record(
        bind::optional<&R::instance_uid>("InstanceUID", "InstanceID"),
        bind::optional<&R::stored_width>("StoredWidth"),
        bind::optional<&R::stored_height>("StoredHeight"),
        bind::optional<&R::display_width>("DisplayWidth"),
        bind::optional<&R::display_height>("DisplayHeight"),
        bind::optional<&R::active_width>("ActiveWidth"),
        bind::optional<&R::active_height>("ActiveHeight"),
        bind::optional<&R::sample_rate, desc_readers::rate>("SampleRate"),
        bind::optional<&R::image_aspect_ratio>("ImageAspectRatio"),
        bind::optional<&R::color_primaries, desc_readers::color_primaries>("ColorPrimaries"),
        bind::optional<&R::transfer_characteristic, desc_readers::transfer_characteristic>(
            "TransferCharacteristic"),
        bind::optional<&R::coding_equations, desc_readers::coding_equations>("CodingEquations"),
        bind::optional<&R::picture_compression, desc_readers::video_codec>("PictureCompression"),
        bind::optional<&R::component_depth>("ComponentDepth"),
        bind::optional<&R::frame_layout>("FrameLayout"),
        bind::optional<&R::display_f2_offset>("DisplayF2Offset"),
        bind::optional<&R::horizontal_subsampling>("HorizontalSubsampling"),
        bind::optional<&R::vertical_subsampling>("VerticalSubsampling"),
        bind::optional<&R::color_siting, desc_readers::color_siting>("ColorSiting"),
        bind::optional<&R::black_ref_level>("BlackRefLevel"),
        bind::optional<&R::white_ref_level>("WhiteRefLevel"),
        bind::optional<&R::color_range>("ColorRange"),
        bind::optional<&R::stored_f2_offset>("StoredF2Offset"),
        bind::optional<&R::sampled_width>("SampledWidth"),
        bind::optional<&R::sampled_height>("SampledHeight"),
        bind::optional<&R::sampled_x_offset>("SampledXOffset"),
        bind::optional<&R::sampled_y_offset>("SampledYOffset"),
        bind::optional<&R::alpha_transparency>("AlphaTransparency"),
        bind::optional<&R::image_alignment_offset>("ImageAlignmentOffset"),
        bind::optional<&R::image_start_offset>("ImageStartOffset"),
        bind::optional<&R::image_end_offset>("ImageEndOffset"),
        bind::optional<&R::field_dominance>("FieldDominance"),
        bind::optional<&R::reversed_byte_order>("ReversedByteOrder"),
        bind::optional<&R::padding_bits>("PaddingBits"),
        bind::optional<&R::alpha_sample_depth>("AlphaSampleDepth"),
        bind::optional<&R::linked_track_id>("LinkedTrackID"),
        bind::optional<&R::sub_descriptors>("SubDescriptors"));
}

constexpr auto bind_record(bind::Tag<RGBADescriptor>) {
    using R = RGBADescriptor;
    // PaletteLayout reads through text_beside_children, so RGBAComponent children inside it are
    // passed over. Unlike the CDCI table this one has ComponentMaxRef/MinRef and
    // AlphaMaxRef/MinRef in place of subsampling and reference levels.
    return bind::record(
        bind::optional<&R::instance_id>("InstanceID"),
        bind::optional<&R::display_width>("DisplayWidth"),
        bind::optional<&R::display_height>("DisplayHeight"),
        bind::optional<&R::stored_width>("StoredWidth"),
        bind::optional<&R::stored_height>("StoredHeight"),
        bind::optional<&R::sample_rate, desc_readers::rate>("SampleRate"),
        bind::optional<&R::image_aspect_ratio>("ImageAspectRatio"),
        bind::optional<&R::color_primaries, desc_readers::color_primaries>("ColorPrimaries"),
        bind::optional<&R::transfer_characteristic, desc_readers::transfer_characteristic>(
            "TransferCharacteristic"),
        bind::optional<&R::coding_equations, desc_readers::coding_equations>("CodingEquations"),
        bind::optional<&R::picture_compression, desc_readers::video_codec>("PictureCompression"),
        bind::optional<&R::frame_layout>("FrameLayout"),
        bind::optional<&R::display_f2_offset>("DisplayF2Offset"),
        bind::optional<&R::component_max_ref>("ComponentMaxRef"),
        bind::optional<&R::component_min_ref>("ComponentMinRef"),
        bind::optional<&R::scanning_direction>("ScanningDirection"),
        bind::optional<&R::stored_f2_offset>("StoredF2Offset"),
        bind::optional<&R::sampled_width>("SampledWidth"),
        bind::optional<&R::sampled_height>("SampledHeight"),
        bind::optional<&R::sampled_x_offset>("SampledXOffset"),
        bind::optional<&R::sampled_y_offset>("SampledYOffset"),
        bind::optional<&R::alpha_transparency>("AlphaTransparency"),
        bind::optional<&R::image_alignment_offset>("ImageAlignmentOffset"),
        bind::optional<&R::image_start_offset>("ImageStartOffset"),
        bind::optional<&R::image_end_offset>("ImageEndOffset"),
        bind::optional<&R::field_dominance>("FieldDominance"),
        bind::optional<&R::alpha_max_ref>("AlphaMaxRef"),
        bind::optional<&R::alpha_min_ref>("AlphaMinRef"), bind::optional<&R::palette>("Palette"),
        bind::optional<&R::palette_layout, &desc_readers::text_beside_children>("PaletteLayout"),
        bind::optional<&R::linked_track_id>("LinkedTrackID"),
        bind::optional<&R::sub_descriptors>("SubDescriptors"));
}

// Sound descriptors.

constexpr auto bind_record(bind::Tag<SoundfieldGroupLabelSubDescriptor>) {
    using R = SoundfieldGroupLabelSubDescriptor;
    // The spoken language accepts either RFC5646SpokenLanguage or RFC5646AudioLanguageCode. It is
    // read leniently, as is MCATagSymbol, while MCATagName and MCAAudioContentKind use their own
    // readers.
    return bind::record(
        bind::optional<&R::mca_tag_symbol, desc_readers::mca_tag_symbol>("MCATagSymbol"),
        bind::optional<&R::mca_tag_name>("MCATagName"),
        bind::optional<&R::mca_audio_content_kind>("MCAAudioContentKind"),
        bind::optional<&R::rfc5646_spoken_language, desc_readers::language_tag>(
            "RFC5646SpokenLanguage", "RFC5646AudioLanguageCode"));
}

constexpr auto bind_record(bind::Tag<AudioSubDescriptors>) {
    return bind::record(bind::optional<&AudioSubDescriptors::soundfield_group_label_sub_descriptor>(
        "SoundfieldGroupLabelSubDescriptor"));
}

constexpr auto bind_record(bind::Tag<WAVEPCMDescriptor>) {
    using R = WAVEPCMDescriptor;
    // InstanceID is the first name and InstanceUID the second, the reverse of the CDCI table.
    // SampleRate and AudioSampleRate are separate members read the same way.
    return bind::record(
        bind::optional<&R::instance_id>("InstanceID", "InstanceUID"),
        bind::optional<&R::sample_rate, desc_readers::rate>("SampleRate"),
        bind::optional<&R::audio_sample_rate, desc_readers::rate>("AudioSampleRate"),
        bind::optional<&R::channel_count>("ChannelCount"),
        bind::optional<&R::quantization_bits>("QuantizationBits"),
        bind::optional<&R::linked_track_id>("LinkedTrackID"),
        bind::optional<&R::sub_descriptors>("SubDescriptors"));
}

constexpr auto bind_record(bind::Tag<IABSoundfieldLabelSubDescriptor>) {
    using R = IABSoundfieldLabelSubDescriptor;
    // The MCA symbol and the language use the same lenient readers and name pairs as the
    // soundfield group label, with MCALabelDictionaryID added.
    return bind::record(
        bind::optional<&R::instance_id>("InstanceID", "InstanceUID"),
        bind::optional<&R::mca_tag_symbol, desc_readers::mca_tag_symbol>("MCATagSymbol"),
        bind::optional<&R::mca_tag_name>("MCATagName"),
        bind::optional<&R::mca_label_dictionary_id>("MCALabelDictionaryID"),
        bind::optional<&R::rfc5646_spoken_language, desc_readers::language_tag>(
            "RFC5646SpokenLanguage", "RFC5646AudioLanguageCode"));
}

constexpr auto bind_record(bind::Tag<IABChannelSubDescriptor>) {
    using R = IABChannelSubDescriptor;
    return bind::record(bind::optional<&R::iab_bed_meta_id>("IABBedMetaID"),
                        bind::optional<&R::iab_channel_id>("IABChannelID"));
}

constexpr auto bind_record(bind::Tag<IABSubDescriptors>) {
    using R = IABSubDescriptors;
    // This holds one soundfield label sub-descriptor and a list with one entry per
    // IABChannelSubDescriptor element.
    return bind::record(
        bind::optional<&R::iab_soundfield_label_sub_descriptor>("IABSoundfieldLabelSubDescriptor"),
        bind::list<&R::iab_channel_sub_descriptor>("IABChannelSubDescriptor"));
}

constexpr auto bind_record(bind::Tag<IABEssenceDescriptor>) {
    using R = IABEssenceDescriptor;
    // ElectrospatialFormulation goes through the symbol table above, falling back to an integer
    // and failing on other text. ContainerFormat, SoundCompression and Codec use their type's own
    // readers.
    return bind::record(
        bind::optional<&R::instance_id>("InstanceID", "InstanceUID"),
        bind::optional<&R::linked_track_id>("LinkedTrackID"),
        bind::optional<&R::sample_rate, desc_readers::rate>("SampleRate"),
        bind::optional<&R::audio_sample_rate, desc_readers::rate>("AudioSampleRate"),
        bind::optional<&R::channel_count>("ChannelCount"),
        bind::optional<&R::quantization_bits>("QuantizationBits"),
        bind::optional<&R::container_format>("ContainerFormat"),
        bind::optional<&R::sound_compression>("SoundCompression"),
        bind::optional<&R::codec>("Codec"),
        bind::optional<&R::electrospatial_formulation, &desc_readers::electrospatial_formulation>(
            "ElectrospatialFormulation"),
        bind::optional<&R::sub_descriptors>("SubDescriptors"));
}

// Timed-text and data descriptors. The language tags of a timed-text descriptor all come from
// one element's comma-separated text.

constexpr auto bind_record(bind::Tag<DCTimedTextDescriptor>) {
    using R = DCTimedTextDescriptor;
    // RFC5646LanguageTagList is read leniently from the one element's text into a single list
    // member.
    return bind::record(
        bind::optional<&R::instance_id>("InstanceID", "InstanceUID"),
        bind::optional<&R::linked_track_id>("LinkedTrackID"),
        bind::optional<&R::sample_rate, desc_readers::rate>("SampleRate"),
        bind::optional<&R::rfc5646_language_tag_list, desc_readers::language_tag_list>(
            "RFC5646LanguageTagList"),
        bind::optional<&R::namespace_uri>("NamespaceURI"));
}

constexpr auto bind_record(bind::Tag<ContainerConstraintsSubDescriptor>) {
    // Only the instance identifier is bound, under either name.
    return bind::record(bind::optional<&ContainerConstraintsSubDescriptor::instance_id>(
        "InstanceID", "InstanceUID"));
}

constexpr auto bind_record(bind::Tag<IsxdSubDescriptors>) {
    return bind::record(bind::optional<&IsxdSubDescriptors::container_constraints_sub_descriptor>(
        "ContainerConstraintsSubDescriptor"));
}

constexpr auto bind_record(bind::Tag<ISXDDataEssenceDescriptor>) {
    using R = ISXDDataEssenceDescriptor;
    // This table has the timed-text table's identifier, track and rate members. DataEssenceCoding
    // and SubDescriptors take the place of the language tag list.
    return bind::record(bind::optional<&R::instance_id>("InstanceID", "InstanceUID"),
                        bind::optional<&R::linked_track_id>("LinkedTrackID"),
                        bind::optional<&R::sample_rate, desc_readers::rate>("SampleRate"),
                        bind::optional<&R::data_essence_coding>("DataEssenceCoding"),
                        bind::optional<&R::namespace_uri>("NamespaceURI"),
                        bind::optional<&R::sub_descriptors>("SubDescriptors"));
}

}  // namespace pelvane::cpl
