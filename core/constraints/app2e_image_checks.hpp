// Application #2E picture-descriptor rules for the RGBA and CDCI descriptors of a CPL: JPEG 2000
// coding and profile limits, frame layout, fixed and forbidden fields, colour, reference levels,
// PQ metadata and the JPEG 2000 sub-descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::constraints {

// Every RGBA and then CDCI descriptor of every EssenceDescriptor, in list order; nothing without
// an EssenceDescriptorList. HT coding is refused unless ht_allowed.
void validate_image_descriptors(const cpl::CompositionPlaylist& cpl, bool ht_allowed,
                                std::vector<diagnostics::ValidationIssue>& findings);

// The stored size (0 when absent) against the resolution limits of the codec's profile.
void validate_j2k_profile(const types::VideoCodec& codec, std::uint32_t stored_width,
                          std::uint32_t stored_height, bool ht_allowed,
                          const diagnostics::Location& location,
                          std::vector<diagnostics::ValidationIssue>& findings);

// An Info for PQ pictures when the CPL lacks MaxCLL or MaxFALL.
void check_hdr_metadata(const std::optional<types::TransferCharacteristic>& transfer,
                        const cpl::CompositionPlaylist& cpl, const diagnostics::Location& location,
                        std::vector<diagnostics::ValidationIssue>& findings);

// The JPEG2000SubDescriptor of a JPEG 2000 picture and the fields it must carry.
void validate_j2k_sub_descriptor(const std::optional<cpl::VideoSubDescriptors>& sub_descriptors,
                                 const std::optional<types::VideoCodec>& picture_compression,
                                 const diagnostics::Location& location,
                                 std::vector<diagnostics::ValidationIssue>& findings);

// PictureCompression is one of the JPEG 2000 codecs (plain, IMF 2K/4K, broadcast, HT).
bool is_jpeg2000(const types::VideoCodec& codec);

}  // namespace pelvane::constraints
