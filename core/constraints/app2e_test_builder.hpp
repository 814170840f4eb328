// Compliant Application #2E descriptors and CPLs built as values, for tests to change one field
// at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::constraints::testing {

// Formats n as the last twelve hex digits, zero-padded, so distinct n give distinct ids; for
// example, 1 gives 00000000-0000-4000-8000-000000000001. The value() call throws if parsing fails.
inline types::ImfUuid uuid_ending_in(unsigned n) {
    return types::ImfUuid::parse(fmt::format("00000000-0000-4000-8000-{:012x}", n)).value();
}

// Every CPL built by cpl_with carries this Id, so tests can compare a finding's cpl_id with it.
inline const types::ImfUuid kCplId = uuid_ending_in(0xc91);

// A UL-coded value of a known kind, without its UL.
template <typename Value>
Value known(typename Value::Kind kind) {
    // Only the kind is set, and the UL member is value-initialised empty.
    return {kind, {}};
}
// Pointers to the instantiations let call sites read like primaries(Kind::Bt709).
inline constexpr auto codec = &known<types::VideoCodec>;
inline constexpr auto primaries = &known<types::ColorPrimaries>;
inline constexpr auto transfer = &known<types::TransferCharacteristic>;
inline constexpr auto equations = &known<types::CodingEquations>;

// Both compliant picture descriptors get their own copy of this sub-descriptor, so a test must
// edit the copy inside the descriptor under test. Its three 10-bit components agree with the
// descriptors' 10-bit depth.
inline cpl::VideoSubDescriptors j2k_sub_descriptors() {
    cpl::JPEG2000SubDescriptor j2k;
    j2k.rsiz = 0x0400;
    j2k.coding_style_default = "01040001010503030000778888888888";
    j2k.j2c_layout = cpl::J2CLayout{{{"CompRed", 10}, {"CompGreen", 10}, {"CompBlue", 10}}};
    cpl::VideoSubDescriptors subs;
    subs.jpeg2000_sub_descriptor = j2k;
    return subs;
}

// 1920x1080 at 24 fps, BT.709, full-range 10-bit RGB coded with the IMF 2K profile.
inline cpl::RGBADescriptor compliant_rgba() {
    cpl::RGBADescriptor d;
    d.stored_width = 1920;
    d.stored_height = 1080;
    d.sample_rate = types::EditRate{24, 1};
    d.color_primaries = primaries(types::ColorPrimaries::Kind::Bt709);
    d.transfer_characteristic = transfer(types::TransferCharacteristic::Kind::Bt709);
    d.picture_compression = codec(types::VideoCodec::Kind::Jpeg2000Imf2k);
    d.frame_layout = "FullFrame";
    // With a minimum of 0, a maximum of 1023 (2^10 − 1) spans the full 10-bit range.
    d.component_max_ref = 1023;
    d.component_min_ref = 0;
    d.scanning_direction = "ScanningDirection_LeftToRightTopToBottom";
    d.sub_descriptors = j2k_sub_descriptors();
    return d;
}

// 3840x2160 at 24000/1001, BT.709 Y'CbCr 4:2:2 at 10 bits coded with the IMF 4K profile.
inline cpl::CDCIDescriptor compliant_cdci() {
    cpl::CDCIDescriptor d;
    d.stored_width = 3840;
    d.stored_height = 2160;
    d.sample_rate = types::EditRate{24000, 1001};
    d.color_primaries = primaries(types::ColorPrimaries::Kind::Bt709);
    d.transfer_characteristic = transfer(types::TransferCharacteristic::Kind::Bt709);
    d.coding_equations = equations(types::CodingEquations::Kind::Bt709);
    d.picture_compression = codec(types::VideoCodec::Kind::Jpeg2000Imf4k);
    d.component_depth = 10;
    d.frame_layout = "FullFrame";
    // Horizontal 2 and vertical 1 give the 4:2:2 subsampling named above.
    d.horizontal_subsampling = 2;
    d.vertical_subsampling = 1;
    d.color_siting = 0;
    // Black 64 and white 940 are the 10-bit narrow-range luma levels, and the colour range of 897
    // spans 64 to 960 inclusive.
    d.black_ref_level = 64;
    d.white_ref_level = 940;
    d.color_range = 897;
    d.sub_descriptors = j2k_sub_descriptors();
    return d;
}

inline cpl::WAVEPCMDescriptor compliant_wave() {
    cpl::WAVEPCMDescriptor d;
    d.audio_sample_rate = types::EditRate{48000, 1};
    d.channel_count = 6;
    d.quantization_bits = 24;
    return d;
}

// The member of an essence descriptor entry that holds a descriptor of type D.
template <typename D>
constexpr auto kEntrySlot = nullptr;
// The primary template is nullptr, so the requires clause on entry rejects any descriptor type
// without a specialisation at compile time.
template <>
inline constexpr auto kEntrySlot<cpl::RGBADescriptor> = &cpl::EssenceDescriptor::rgba_descriptor;
template <>
inline constexpr auto kEntrySlot<cpl::CDCIDescriptor> = &cpl::EssenceDescriptor::cdci_descriptor;
template <>
inline constexpr auto kEntrySlot<cpl::WAVEPCMDescriptor> =
    &cpl::EssenceDescriptor::wave_pcm_descriptor;
template <>
inline constexpr auto kEntrySlot<cpl::DCTimedTextDescriptor> =
    &cpl::EssenceDescriptor::dc_timed_text_descriptor;

// An essence descriptor entry with the given Id and the one descriptor.
template <typename D>
requires(!std::is_null_pointer_v<decltype(kEntrySlot<D>)>) cpl::EssenceDescriptor
    entry(unsigned id, D d) {
    cpl::EssenceDescriptor e;
    e.id = uuid_ending_in(id);
    // Assigning through the member pointer fills only the slot matching D and leaves the others at
    // their defaults.
    e.*kEntrySlot<D> = std::move(d);
    return e;
}

// The Id is derived from the duration: 240 gives an Id ending in 0x70f0 (0x7000 + 240), so two
// resources of equal duration share an Id. The encoding number links the resource to the
// descriptor whose entry was built with the same number.
inline cpl::Resource resource_lasting(std::uint64_t duration,
                                      std::optional<unsigned> encoding = {}) {
    cpl::Resource r;
    r.id = uuid_ending_in(0x7000 + static_cast<unsigned>(duration));
    r.intrinsic_duration = duration;
    if (encoding) r.source_encoding = uuid_ending_in(*encoding);
    return r;
}

// The sequence and track Ids are fixed, so every sequence built here has the same ones.
template <typename Sequence>
Sequence sequence_of(std::vector<cpl::Resource> resources) {
    Sequence s;
    s.id = uuid_ending_in(0x5001);
    s.track_id = uuid_ending_in(0x5002);
    s.resource_list.resource = std::move(resources);
    return s;
}

inline cpl::Segment image_segment(std::vector<cpl::Resource> resources) {
    cpl::Segment segment;
    segment.id = uuid_ending_in(0x5e9);
    segment.sequence_list.main_image_sequence.push_back(
        sequence_of<cpl::MainImageSequence>(std::move(resources)));
    return segment;
}

// A 24 fps CPL naming Application #2E, one segment of 240 image edit units, with the given
// descriptors.
inline cpl::CompositionPlaylist cpl_with(std::vector<cpl::EssenceDescriptor> descriptors) {
    cpl::CompositionPlaylist cpl;
    cpl.id = kCplId;
    cpl.edit_rate = types::EditRate{24, 1};
    // An empty vector leaves the list absent rather than present but empty.
    if (!descriptors.empty()) {
        cpl.essence_descriptor_list = cpl::EssenceDescriptorList{std::move(descriptors)};
    }
    cpl::ExtensionProperties properties;
    // Marks the CPL as naming the 2021 Application #2E identification.
    properties.application_identification = "http://www.smpte-ra.org/ns/2067-21/2021";
    cpl.extension_properties = properties;
    // The 240 edit units at 24 fps last 10 seconds, and source encoding 1 references the
    // descriptor made with entry(1, ...).
    cpl.segment_list.segment.push_back(image_segment({resource_lasting(240, 1)}));
    return cpl;
}

// Every finding's code is one of the catalogue's Application #2E codes.
inline bool catalogued(std::string_view code) {
    // A code counts as catalogued when it is in APP2E_2023_CODES or is one of the two 2025
    // timed-text codes.
    return std::ranges::find(diagnostics::APP2E_2023_CODES, code) !=
               diagnostics::APP2E_2023_CODES.end() ||
           code == diagnostics::kApp2e2025HicTimedText ||
           code == diagnostics::kApp2e2025FnTimedText;
}

// "code | message" of each finding, for compact comparisons.
inline std::vector<std::string> code_and_message(
    const std::vector<diagnostics::ValidationIssue>& findings) {
    std::vector<std::string> lines;
    // The findings' order is kept, so comparisons of these lines are order-sensitive.
    for (const auto& f : findings) lines.push_back(f.code + " | " + f.message);
    return lines;
}

inline std::vector<std::string> finding_codes(
    const std::vector<diagnostics::ValidationIssue>& findings) {
    std::vector<std::string> lines;
    // Codes only, in finding order, for tests that ignore messages.
    for (const auto& f : findings) lines.push_back(f.code);
    return lines;
}

}  // namespace pelvane::constraints::testing
