// Picture sub-descriptors of a CPL picture descriptor: JPEG 2000 codestream parameters (ST 422)
// and the PHDR metadata track sub-descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "core/cpl/value_types.hpp"

namespace pelvane::cpl {

// One entry of the J2C layout. Its members are not optional, so an absent Code or ComponentSize
// reads as an empty string or 0. The App #2E file gives eight entries, from CompLuma at size 10
// down to CompNull.
struct RGBALayoutComponent {
    std::string code;                  // Code, empty when absent
    std::uint32_t component_size = 0;  // ComponentSize, 0 when absent

    friend bool operator==(const RGBALayoutComponent&, const RGBALayoutComponent&) = default;
};

struct J2CLayout {
    // Components in document order.
    std::vector<RGBALayoutComponent> rgba_component;

    friend bool operator==(const J2CLayout&, const J2CLayout&) = default;
};

struct J2KExtendedCapabilities {
    // A 64-bit value, read as a plain integer.
    std::optional<std::uint64_t> pcap;

    friend bool operator==(const J2KExtendedCapabilities&,
                           const J2KExtendedCapabilities&) = default;
};

// Sizing for one component, each field optional.
struct J2KComponentSizing {
    std::optional<std::uint32_t> ssiz;
    std::optional<std::uint32_t> xrsiz;  // element XRSiz
    std::optional<std::uint32_t> yrsiz;  // element YRSiz

    friend bool operator==(const J2KComponentSizing&, const J2KComponentSizing&) = default;
};

struct PictureComponentSizing {
    // In the App #2E 2014 test file this stays empty even though the property itself is present.
    std::vector<J2KComponentSizing> j2k_component_sizing;

    friend bool operator==(const PictureComponentSizing&, const PictureComponentSizing&) = default;
};

// JPEG 2000 codestream parameters. The size and offset fields are plain integers. The coding style
// and quantization defaults are kept as text.
struct JPEG2000SubDescriptor {
    std::optional<std::string> instance_id;
    std::optional<std::uint32_t> rsiz;
    std::optional<std::uint32_t> xsiz;
    std::optional<std::uint32_t> ysiz;
    std::optional<std::uint32_t> xosiz;
    std::optional<std::uint32_t> yosiz;
    std::optional<std::uint32_t> xtsiz;
    std::optional<std::uint32_t> ytsiz;
    std::optional<std::uint32_t> xtosiz;
    std::optional<std::uint32_t> ytosiz;
    std::optional<std::uint32_t> csiz;
    std::optional<std::string> coding_style_default;
    std::optional<std::string> quantization_default;
    std::optional<J2CLayout> j2c_layout;
    std::optional<J2KExtendedCapabilities> j2k_extended_capabilities;
    std::optional<PictureComponentSizing> picture_component_sizing;

    friend bool operator==(const JPEG2000SubDescriptor&, const JPEG2000SubDescriptor&) = default;
};

// The element names, and so the member names, repeat the record name.
struct PHDRMetadataTrackSubDescriptor {
    // The member names repeat the record name, as the comment above explains; the source track id
    // links the sub-descriptor to a track, such as 3 in the PHDR test file.
    std::optional<std::string> instance_id;
    std::optional<std::string> phdr_metadata_track_sub_descriptor_data_definition;
    std::optional<std::uint32_t> phdr_metadata_track_sub_descriptor_simple_payload_sid;
    std::optional<std::uint32_t> phdr_metadata_track_sub_descriptor_source_track_id;

    friend bool operator==(const PHDRMetadataTrackSubDescriptor&,
                           const PHDRMetadataTrackSubDescriptor&) = default;
};

// Both sub-descriptor kinds may be present together, as in the PHDR test file.
struct VideoSubDescriptors {
    std::optional<PHDRMetadataTrackSubDescriptor> phdr_metadata_track_sub_descriptor;
    std::optional<JPEG2000SubDescriptor> jpeg2000_sub_descriptor;

    // Two sets are equal only when both optionals match.
    friend bool operator==(const VideoSubDescriptors&, const VideoSubDescriptors&) = default;
};

}  // namespace pelvane::cpl
