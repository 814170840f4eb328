// The CPL JSON form of the essence descriptor list: keys are the XML element names in member
// order, every member is written, absent optional members are null and lists are arrays.
#include <optional>
#include <string_view>
#include <vector>
#include "core/cpl/value_types.hpp"

#include "core/cpl/essence_descriptor.hpp"

namespace pelvane::cpl {
namespace {

using Json = nlohmann::ordered_json;

Json to_ordered_json(const RGBALayoutComponent& v);
Json to_ordered_json(const J2CLayout& v);
Json to_ordered_json(const J2KExtendedCapabilities& v);
Json to_ordered_json(const J2KComponentSizing& v);
Json to_ordered_json(const PictureComponentSizing& v);
Json to_ordered_json(const JPEG2000SubDescriptor& v);
Json to_ordered_json(const PHDRMetadataTrackSubDescriptor& v);
Json to_ordered_json(const VideoSubDescriptors& v);
Json to_ordered_json(const CDCIDescriptor& v);
Json to_ordered_json(const RGBADescriptor& v);
Json to_ordered_json(const SoundfieldGroupLabelSubDescriptor& v);
Json to_ordered_json(const AudioSubDescriptors& v);
Json to_ordered_json(const WAVEPCMDescriptor& v);
Json to_ordered_json(const IABSoundfieldLabelSubDescriptor& v);
Json to_ordered_json(const IABChannelSubDescriptor& v);
Json to_ordered_json(const IABSubDescriptors& v);
Json to_ordered_json(const IABEssenceDescriptor& v);
Json to_ordered_json(const DCTimedTextDescriptor& v);
Json to_ordered_json(const ContainerConstraintsSubDescriptor& v);
Json to_ordered_json(const IsxdSubDescriptors& v);
Json to_ordered_json(const ISXDDataEssenceDescriptor& v);

template <typename T>
concept Record = requires(const T& v) {
    { to_ordered_json(v) } -> std::same_as<Json>;
};

// Builds one object key by key, in the order of the calls.
class ObjectWriter {
  public:
    template <typename T>
    ObjectWriter& add(std::string_view key, const T& value) {
        if constexpr (Record<T>) {
            json_[key] = to_ordered_json(value);
        } else {
            json_[key] = value;  // numbers, texts and the value types' own to_json
        }
        return *this;
    }

    template <typename T>
    ObjectWriter& add(std::string_view key, const std::optional<T>& value) {
        if (!value) {
            json_[key] = nullptr;
            return *this;
        }
        return add(key, *value);
    }

    template <typename T>
    ObjectWriter& add(std::string_view key, const std::vector<T>& items) {
        Json array = Json::array();
        for (const auto& item : items) {
            if constexpr (Record<T>) {
                array.push_back(to_ordered_json(item));
            } else {
                array.push_back(item);
            }
        }
        json_[key] = std::move(array);
        return *this;
    }

    Json done() { return std::move(json_); }

  private:
    Json json_ = Json::object();
};

Json to_ordered_json(const RGBALayoutComponent& v) {
    return ObjectWriter{}.add("Code", v.code).add("ComponentSize", v.component_size).done();
}

Json to_ordered_json(const J2CLayout& v) {
    return ObjectWriter{}.add("RGBAComponent", v.rgba_component).done();
}

Json to_ordered_json(const J2KExtendedCapabilities& v) {
    return ObjectWriter{}.add("Pcap", v.pcap).done();
}

Json to_ordered_json(const J2KComponentSizing& v) {
    return ObjectWriter{}.add("Ssiz", v.ssiz).add("XRSiz", v.xrsiz).add("YRSiz", v.yrsiz).done();
}

Json to_ordered_json(const PictureComponentSizing& v) {
    return ObjectWriter{}.add("J2KComponentSizing", v.j2k_component_sizing).done();
}

Json to_ordered_json(const JPEG2000SubDescriptor& v) {
    return ObjectWriter{}
        .add("InstanceID", v.instance_id)
        .add("Rsiz", v.rsiz)
        .add("Xsiz", v.xsiz)
        .add("Ysiz", v.ysiz)
        .add("XOsiz", v.xosiz)
        .add("YOsiz", v.yosiz)
        .add("XTsiz", v.xtsiz)
        .add("YTsiz", v.ytsiz)
        .add("XTOsiz", v.xtosiz)
        .add("YTOsiz", v.ytosiz)
        .add("Csiz", v.csiz)
        .add("CodingStyleDefault", v.coding_style_default)
        .add("QuantizationDefault", v.quantization_default)
        .add("J2CLayout", v.j2c_layout)
        .add("J2KExtendedCapabilities", v.j2k_extended_capabilities)
        .add("PictureComponentSizing", v.picture_component_sizing)
        .done();
}

Json to_ordered_json(const PHDRMetadataTrackSubDescriptor& v) {
    return ObjectWriter{}
        .add("InstanceID", v.instance_id)
        .add("PHDRMetadataTrackSubDescriptor_DataDefinition",
             v.phdr_metadata_track_sub_descriptor_data_definition)
        .add("PHDRMetadataTrackSubDescriptor_SimplePayloadSID",
             v.phdr_metadata_track_sub_descriptor_simple_payload_sid)
        .add("PHDRMetadataTrackSubDescriptor_SourceTrackID",
             v.phdr_metadata_track_sub_descriptor_source_track_id)
        .done();
}

Json to_ordered_json(const VideoSubDescriptors& v) {
    return ObjectWriter{}
        .add("PHDRMetadataTrackSubDescriptor", v.phdr_metadata_track_sub_descriptor)
        .add("JPEG2000SubDescriptor", v.jpeg2000_sub_descriptor)
        .done();
}

Json to_ordered_json(const CDCIDescriptor& v) {
    return ObjectWriter{}
        .add("InstanceUID", v.instance_uid)
        .add("StoredWidth", v.stored_width)
        .add("StoredHeight", v.stored_height)
        .add("DisplayWidth", v.display_width)
        .add("DisplayHeight", v.display_height)
        .add("ActiveWidth", v.active_width)
        .add("ActiveHeight", v.active_height)
        .add("SampleRate", v.sample_rate)
        .add("ImageAspectRatio", v.image_aspect_ratio)
        .add("ColorPrimaries", v.color_primaries)
        .add("TransferCharacteristic", v.transfer_characteristic)
        .add("CodingEquations", v.coding_equations)
        .add("PictureCompression", v.picture_compression)
        .add("ComponentDepth", v.component_depth)
        .add("FrameLayout", v.frame_layout)
        .add("DisplayF2Offset", v.display_f2_offset)
        .add("HorizontalSubsampling", v.horizontal_subsampling)
        .add("VerticalSubsampling", v.vertical_subsampling)
        .add("ColorSiting", v.color_siting)
        .add("BlackRefLevel", v.black_ref_level)
        .add("WhiteRefLevel", v.white_ref_level)
        .add("ColorRange", v.color_range)
        .add("StoredF2Offset", v.stored_f2_offset)
        .add("SampledWidth", v.sampled_width)
        .add("SampledHeight", v.sampled_height)
        .add("SampledXOffset", v.sampled_x_offset)
        .add("SampledYOffset", v.sampled_y_offset)
        .add("AlphaTransparency", v.alpha_transparency)
        .add("ImageAlignmentOffset", v.image_alignment_offset)
        .add("ImageStartOffset", v.image_start_offset)
        .add("ImageEndOffset", v.image_end_offset)
        .add("FieldDominance", v.field_dominance)
        .add("ReversedByteOrder", v.reversed_byte_order)
        .add("PaddingBits", v.padding_bits)
        .add("AlphaSampleDepth", v.alpha_sample_depth)
        .add("LinkedTrackID", v.linked_track_id)
        .add("SubDescriptors", v.sub_descriptors)
        .done();
}

Json to_ordered_json(const RGBADescriptor& v) {
    return ObjectWriter{}
        .add("InstanceID", v.instance_id)
        .add("DisplayWidth", v.display_width)
        .add("DisplayHeight", v.display_height)
        .add("StoredWidth", v.stored_width)
        .add("StoredHeight", v.stored_height)
        .add("SampleRate", v.sample_rate)
        .add("ImageAspectRatio", v.image_aspect_ratio)
        .add("ColorPrimaries", v.color_primaries)
        .add("TransferCharacteristic", v.transfer_characteristic)
        .add("CodingEquations", v.coding_equations)
        .add("PictureCompression", v.picture_compression)
        .add("FrameLayout", v.frame_layout)
        .add("DisplayF2Offset", v.display_f2_offset)
        .add("ComponentMaxRef", v.component_max_ref)
        .add("ComponentMinRef", v.component_min_ref)
        .add("ScanningDirection", v.scanning_direction)
        .add("StoredF2Offset", v.stored_f2_offset)
        .add("SampledWidth", v.sampled_width)
        .add("SampledHeight", v.sampled_height)
        .add("SampledXOffset", v.sampled_x_offset)
        .add("SampledYOffset", v.sampled_y_offset)
        .add("AlphaTransparency", v.alpha_transparency)
        .add("ImageAlignmentOffset", v.image_alignment_offset)
        .add("ImageStartOffset", v.image_start_offset)
        .add("ImageEndOffset", v.image_end_offset)
        .add("FieldDominance", v.field_dominance)
        .add("AlphaMaxRef", v.alpha_max_ref)
        .add("AlphaMinRef", v.alpha_min_ref)
        .add("Palette", v.palette)
        .add("PaletteLayout", v.palette_layout)
        .add("LinkedTrackID", v.linked_track_id)
        .add("SubDescriptors", v.sub_descriptors)
        .done();
}

Json to_ordered_json(const SoundfieldGroupLabelSubDescriptor& v) {
    return ObjectWriter{}
        .add("MCATagSymbol", v.mca_tag_symbol)
        .add("MCATagName", v.mca_tag_name)
        .add("MCAAudioContentKind", v.mca_audio_content_kind)
        .add("RFC5646SpokenLanguage", v.rfc5646_spoken_language)
        .done();
}

Json to_ordered_json(const AudioSubDescriptors& v) {
    return ObjectWriter{}
        .add("SoundfieldGroupLabelSubDescriptor", v.soundfield_group_label_sub_descriptor)
        .done();
}

Json to_ordered_json(const WAVEPCMDescriptor& v) {
    return ObjectWriter{}
        .add("InstanceID", v.instance_id)
        .add("SampleRate", v.sample_rate)
        .add("AudioSampleRate", v.audio_sample_rate)
        .add("ChannelCount", v.channel_count)
        .add("QuantizationBits", v.quantization_bits)
        .add("LinkedTrackID", v.linked_track_id)
        .add("SubDescriptors", v.sub_descriptors)
        .done();
}

Json to_ordered_json(const IABSoundfieldLabelSubDescriptor& v) {
    return ObjectWriter{}
        .add("InstanceID", v.instance_id)
        .add("MCATagSymbol", v.mca_tag_symbol)
        .add("MCATagName", v.mca_tag_name)
        .add("MCALabelDictionaryID", v.mca_label_dictionary_id)
        .add("RFC5646SpokenLanguage", v.rfc5646_spoken_language)
        .done();
}

Json to_ordered_json(const IABChannelSubDescriptor& v) {
    return ObjectWriter{}
        .add("IABBedMetaID", v.iab_bed_meta_id)
        .add("IABChannelID", v.iab_channel_id)
        .done();
}

Json to_ordered_json(const IABSubDescriptors& v) {
    return ObjectWriter{}
        .add("IABSoundfieldLabelSubDescriptor", v.iab_soundfield_label_sub_descriptor)
        .add("IABChannelSubDescriptor", v.iab_channel_sub_descriptor)
        .done();
}

Json to_ordered_json(const IABEssenceDescriptor& v) {
    return ObjectWriter{}
        .add("InstanceID", v.instance_id)
        .add("LinkedTrackID", v.linked_track_id)
        .add("SampleRate", v.sample_rate)
        .add("AudioSampleRate", v.audio_sample_rate)
        .add("ChannelCount", v.channel_count)
        .add("QuantizationBits", v.quantization_bits)
        .add("ContainerFormat", v.container_format)
        .add("SoundCompression", v.sound_compression)
        .add("Codec", v.codec)
        .add("ElectrospatialFormulation", v.electrospatial_formulation)
        .add("SubDescriptors", v.sub_descriptors)
        .done();
}

Json to_ordered_json(const DCTimedTextDescriptor& v) {
    return ObjectWriter{}
        .add("InstanceID", v.instance_id)
        .add("LinkedTrackID", v.linked_track_id)
        .add("SampleRate", v.sample_rate)
        .add("RFC5646LanguageTagList", v.rfc5646_language_tag_list)
        .add("NamespaceURI", v.namespace_uri)
        .done();
}

Json to_ordered_json(const ContainerConstraintsSubDescriptor& v) {
    return ObjectWriter{}.add("InstanceID", v.instance_id).done();
}

Json to_ordered_json(const IsxdSubDescriptors& v) {
    return ObjectWriter{}
        .add("ContainerConstraintsSubDescriptor", v.container_constraints_sub_descriptor)
        .done();
}

Json to_ordered_json(const ISXDDataEssenceDescriptor& v) {
    return ObjectWriter{}
        .add("InstanceID", v.instance_id)
        .add("LinkedTrackID", v.linked_track_id)
        .add("SampleRate", v.sample_rate)
        .add("DataEssenceCoding", v.data_essence_coding)
        .add("NamespaceURI", v.namespace_uri)
        .add("SubDescriptors", v.sub_descriptors)
        .done();
}

}  // namespace

nlohmann::ordered_json essence_descriptor_to_json(const EssenceDescriptor& descriptor) {
    return ObjectWriter{}
        .add("Id", descriptor.id)
        .add("RGBADescriptor", descriptor.rgba_descriptor)
        .add("CDCIDescriptor", descriptor.cdci_descriptor)
        .add("WAVEPCMDescriptor", descriptor.wave_pcm_descriptor)
        .add("DCTimedTextDescriptor", descriptor.dc_timed_text_descriptor)
        .add("IABEssenceDescriptor", descriptor.iab_essence_descriptor)
        .add("ISXDDataEssenceDescriptor", descriptor.isxd_data_essence_descriptor)
        .done();
}

nlohmann::ordered_json essence_descriptor_list_to_json(const EssenceDescriptorList& list) {
    Json items = Json::array();
    for (const auto& descriptor : list.essence_descriptor) {
        items.push_back(essence_descriptor_to_json(descriptor));
    }
    Json json = Json::object();
    json["EssenceDescriptor"] = std::move(items);
    return json;
}

}  // namespace pelvane::cpl
