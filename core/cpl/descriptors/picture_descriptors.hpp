// CPL picture essence descriptors: CDCI (component Y'CbCr) and RGBA, mirroring the track file's
// ST 377-1 descriptor properties. Every member is optional.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/cpl/descriptors/picture_sub_descriptors.hpp"
#include "core/cpl/value_types.hpp"
#include "core/types/edit_rate.hpp"
#include "core/types/ul.hpp"

namespace pelvane::cpl {

// A CDCI picture descriptor as read from a CPL. Each member is nullopt when its element is absent.
// The defaulted equality compares every member, including the nested sub-descriptors.
struct CDCIDescriptor {
    std::optional<std::string> instance_uid;  // element InstanceUID, also read from InstanceID
    std::optional<std::uint32_t> stored_width;
    std::optional<std::uint32_t> stored_height;
    std::optional<std::uint32_t> display_width;
    std::optional<std::uint32_t> display_height;
    std::optional<std::uint32_t> active_width;
    std::optional<std::uint32_t> active_height;
    // An edit rate as numerator and denominator, for example {24000, 1001}.
    std::optional<EditRate> sample_rate;
    std::optional<std::string> image_aspect_ratio;
    // A colour label that is not recognised is kept as Unknown together with its URN text, so a
    // value is present even when it is not understood.
    std::optional<ColorPrimaries> color_primaries;
    std::optional<TransferCharacteristic> transfer_characteristic;
    std::optional<CodingEquations> coding_equations;
    // Holds the codec kind recognised from the compression label, for example Jpeg2000Broadcast.
    std::optional<VideoCodec> picture_compression;
    // Bits per component, for example 10.
    std::optional<std::uint32_t> component_depth;
    std::optional<std::string> frame_layout;
    // The F2 offsets are signed, unlike the other sizes and offsets.
    std::optional<std::int32_t> display_f2_offset;
    std::optional<std::uint32_t> horizontal_subsampling;
    std::optional<std::uint32_t> vertical_subsampling;
    std::optional<std::uint32_t> color_siting;  // siting code, 0 for co-siting
    // For 10-bit video the App #2E test file gives 64 here and 940 for white.
    std::optional<std::uint32_t> black_ref_level;
    std::optional<std::uint32_t> white_ref_level;
    std::optional<std::uint32_t> color_range;
    std::optional<std::int32_t> stored_f2_offset;
    std::optional<std::uint32_t> sampled_width;
    std::optional<std::uint32_t> sampled_height;
    std::optional<std::uint32_t> sampled_x_offset;
    std::optional<std::uint32_t> sampled_y_offset;
    std::optional<std::string> alpha_transparency;
    std::optional<std::uint32_t> image_alignment_offset;
    std::optional<std::uint32_t> image_start_offset;
    std::optional<std::uint32_t> image_end_offset;
    std::optional<std::uint32_t> field_dominance;
    std::optional<std::string> reversed_byte_order;
    std::optional<std::int32_t> padding_bits;
    std::optional<std::uint32_t> alpha_sample_depth;
    std::optional<std::uint32_t> linked_track_id;
    // Holds the PHDR and JPEG 2000 sub-descriptors when the descriptor carries them.
    std::optional<VideoSubDescriptors> sub_descriptors;

    // Defaulted, so it compares every member in declaration order, including sub_descriptors.
    friend bool operator==(const CDCIDescriptor&, const CDCIDescriptor&) = default;
};

// An RGBA picture descriptor as read from a CPL. Unlike CDCI it has no component depth,
// subsampling or black and white levels; it carries component and alpha min/max references and
// palette text instead.
struct RGBADescriptor {
    std::optional<std::string> instance_id;
    std::optional<std::uint32_t> display_width;
    std::optional<std::uint32_t> display_height;
    std::optional<std::uint32_t> stored_width;
    std::optional<std::uint32_t> stored_height;
    std::optional<EditRate> sample_rate;
    std::optional<std::string> image_aspect_ratio;
    std::optional<ColorPrimaries> color_primaries;
    std::optional<TransferCharacteristic> transfer_characteristic;
    std::optional<CodingEquations> coding_equations;
    std::optional<VideoCodec> picture_compression;
    std::optional<std::string> frame_layout;
    std::optional<std::int32_t> display_f2_offset;
    // The maximum and minimum component reference values, stored as plain integers.
    std::optional<std::uint32_t> component_max_ref;
    std::optional<std::uint32_t> component_min_ref;
    std::optional<std::string> scanning_direction;
    std::optional<std::int32_t> stored_f2_offset;
    std::optional<std::uint32_t> sampled_width;
    std::optional<std::uint32_t> sampled_height;
    std::optional<std::uint32_t> sampled_x_offset;
    std::optional<std::uint32_t> sampled_y_offset;
    std::optional<std::string> alpha_transparency;
    std::optional<std::uint32_t> image_alignment_offset;
    std::optional<std::uint32_t> image_start_offset;
    std::optional<std::uint32_t> image_end_offset;
    std::optional<std::uint32_t> field_dominance;
    std::optional<std::uint32_t> alpha_max_ref;
    std::optional<std::uint32_t> alpha_min_ref;
    std::optional<std::string> palette;
    std::optional<std::string> palette_layout;  // its own text; RGBAComponent children skipped
    std::optional<std::uint32_t> linked_track_id;
    // The same VideoSubDescriptors type that CDCI uses.
    std::optional<VideoSubDescriptors> sub_descriptors;

    // Compares every member, so two descriptors differing in any one field are unequal.
    friend bool operator==(const RGBADescriptor&, const RGBADescriptor&) = default;
};

}  // namespace pelvane::cpl
