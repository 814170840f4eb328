// Application #2E picture-descriptor rules, one pass per descriptor in a fixed rule order.
#include "core/constraints/app2e_image_checks.hpp"

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/constraints/app2e_color_system.hpp"

namespace pelvane::constraints {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::Location;
using diagnostics::ValidationIssue;
using CodecKind = types::VideoCodec::Kind;

// Frame layouts are compared as text: only these two pass the FrameLayout rule, and they also
// decide whether FieldDominance must be present or absent.
constexpr std::string_view kFullFrame = "FullFrame";
constexpr std::string_view kSeparateFields = "SeparateFields";
constexpr std::string_view kLeftToRightTopToBottom = "ScanningDirection_LeftToRightTopToBottom";
// The ISO/IEC 15444-15 (HT) capability bit of Rsiz.
constexpr std::uint32_t kRsizHtCapability = 0x4000;

// Resolution limits of the JPEG 2000 profiles that have them.
struct J2kProfileLimits {
    // The codec kind selects the row in validate_j2k_profile; code and profile go into the
    // finding's code and message.
    CodecKind codec;
    std::string_view code;
    std::string_view profile;
    // All bounds are inclusive. Heights have no per-row minimum because validate_j2k_profile
    // always uses 1.
    std::uint32_t min_width;
    std::uint32_t max_width;
    std::uint32_t max_height;
};

// There is at most one row per codec kind, and the first match is used. Plain Jpeg2000 and
// Jpeg2000Ht have no row, so they get no resolution check here.
constexpr std::array<J2kProfileLimits, 4> kJ2kProfileLimits = {{
    {CodecKind::Jpeg2000Imf2k, "ST2067-21:2023:6.2.5/J2K-2K-Resolution", "JPEG 2000 IMF 2K Profile",
     1, 2048, 1556},
    {CodecKind::Jpeg2000Imf4k, "ST2067-21:2023:6.2.5/J2K-4K-Resolution", "JPEG 2000 IMF 4K Profile",
     2049, 4096, 3112},
    {CodecKind::Jpeg2000Imf8k, "ST2067-21:2023:6.2.5/J2K-8K-Resolution", "JPEG 2000 IMF 8K Profile",
     4097, 8192, 6224},
    {CodecKind::Jpeg2000Broadcast, "ST2067-21:2023:6.2.5/J2K-BCP-Resolution",
     "JPEG 2000 Broadcast Contribution Profile", 1, 3840, 2160},
}};

// RGB component reference values by bit depth, narrow (Qe1) and full (Qe2) range.
struct RgbReferenceValues {
    // The max values of all rows are distinct, so a given ComponentMaxRef picks at most one row in
    // check_rgb_reference_values.
    std::uint32_t depth;
    std::uint32_t narrow_min;
    std::uint32_t narrow_max;
    std::uint32_t full_max;  // full range starts at 0
};

// The rows cover depths 8, 10, 12 and 16. A ComponentMaxRef outside these eight values matches no
// row.
constexpr std::array<RgbReferenceValues, 4> kRgbReferenceValues = {{
    {8, 16, 235, 255},
    {10, 64, 940, 1023},
    {12, 256, 3760, 4095},
    {16, 4096, 60160, 65535},
}};

// Y'CbCr black, white and colour range by depth, for the three groups of colour systems.
struct ReferenceLevels {
    // For a CDCI descriptor, each field is compared with BlackRefLevel, WhiteRefLevel and
    // ColorRange.
    std::uint32_t black;
    std::uint32_t white;
    std::uint32_t range;
};

// The enumerator values are used as indices into ReferenceLevelRow::by_group, so the order must
// match the array columns.
enum class LevelGroup : std::uint8_t { Bt601Bt709, XvYcc, Bt2020 };

struct ReferenceLevelRow {
    std::uint32_t depth;
    // nullopt means the group has no levels at this depth, and the three level fields go
    // unchecked. For example, xvYCC has no entry at 12 or 16 bits, and BT.2020 has none at 8 bits.
    std::array<std::optional<ReferenceLevels>, 3> by_group;  // indexed by LevelGroup
};

// These are the narrow-range triples shared by the BT.601/709 group and, from 10 bits up, by
// BT.2020.
constexpr ReferenceLevels kLevels8{16, 235, 225};
constexpr ReferenceLevels kLevels10{64, 940, 897};
constexpr ReferenceLevels kLevels12{256, 3760, 3585};
constexpr ReferenceLevels kLevels16{4096, 60160, 57345};

// Only the xvYCC column differs in its colour range at 8 and 10 bits (254 and 1013 instead of 225
// and 897).
constexpr std::array<ReferenceLevelRow, 4> kReferenceLevels = {{
    {8, {kLevels8, ReferenceLevels{16, 235, 254}, std::nullopt}},
    {10, {kLevels10, ReferenceLevels{64, 940, 1013}, kLevels10}},
    {12, {kLevels12, std::nullopt, kLevels12}},
    {16, {kLevels16, std::nullopt, kLevels16}},
}};

// Maps a colour system to a column of kReferenceLevels. COLOR.6 yields no group, so its levels are
// never compared.
std::optional<LevelGroup> level_group(ColorSystem system) {
    switch (system) {
        case ColorSystem::Color1:
        case ColorSystem::Color2:
        case ColorSystem::Color3:
            return LevelGroup::Bt601Bt709;
        case ColorSystem::Color4:
            return LevelGroup::XvYcc;
        case ColorSystem::Color5:
        case ColorSystem::Color7:
        case ColorSystem::Color8:
            return LevelGroup::Bt2020;
        case ColorSystem::Color6:
            return std::nullopt;
    }
    // This is reached only by a value outside the listed enumerators, which also gets no group.
    return std::nullopt;
}

// Looks up the group's triple for the depth. Example: COLOR.3 at 10 bits gives group Bt601Bt709
// and {64, 940, 897}. Depth 14, or a system with no group, yields nullopt.
std::optional<ReferenceLevels> expected_levels(ColorSystem system, std::uint32_t depth) {
    const auto group = level_group(system);
    if (!group) return std::nullopt;
    for (const auto& row : kReferenceLevels) {
        // This may still be nullopt when the row has no entry for the group.
        if (row.depth == depth) return row.by_group[static_cast<std::size_t>(*group)];
    }
    return std::nullopt;
}

// Findings of one descriptor, all at its location.
class DescriptorFindings {
  public:
    // Collects the findings of one descriptor. It keeps references only, so the location and the
    // vector must outlive this object.
    DescriptorFindings(const Location& location, std::vector<ValidationIssue>& findings)
        : location_(location), findings_(findings) {}

    // Every finding gets Error severity and this descriptor's location attached.
    void error(const Category& category, std::string_view code, std::string message) {
        findings_.push_back(
            ValidationIssue::make(IssueSeverity::Error, category, code, std::move(message))
                .with_location(location_));
    }
    // This is a shorthand for the Video category, which most picture rules use.
    void video(std::string_view code, std::string message) {
        error(Category::Video, code, std::move(message));
    }
    // Exposes the location and vector for the public validators, which take them directly rather
    // than this wrapper.
    const Location& location() const { return location_; }
    std::vector<ValidationIssue>& all() { return findings_; }

  private:
    // This is a reference, not a copy. validate_image_descriptors builds a fresh Location for each
    // descriptor and keeps it alive for the whole pass.
    const Location& location_;
    std::vector<ValidationIssue>& findings_;
};

// Rules that RGBA and CDCI descriptors share, up to the colour ULs.
template <typename Descriptor>
void check_shared_rules(const Descriptor& d, bool ht_allowed, DescriptorFindings& out) {
    // An absent PictureCompression draws nothing here. Only a non-JPEG 2000 value is refused, and
    // only JPEG 2000 values reach the profile limits.
    if (d.picture_compression) {
        if (!is_jpeg2000(*d.picture_compression)) {
            out.error(Category::Encoding, "ST2067-21:2023:6.2.5/J2KRequired",
                      fmt::format("PictureCompression shall be JPEG 2000 for App2E, found: {}",
                                  *d.picture_compression));
        } else {
            // A missing stored size becomes 0, which fails every profile's lower bound of 1.
            // Example: 2K coding with no StoredWidth reports a resolution of 0/1080.
            validate_j2k_profile(*d.picture_compression, d.stored_width.value_or(0),
                                 d.stored_height.value_or(0), ht_allowed, out.location(),
                                 out.all());
        }
    }
    // An absent FrameLayout passes. Any text other than the two constants is reported with its
    // value.
    if (d.frame_layout && *d.frame_layout != kFullFrame && *d.frame_layout != kSeparateFields) {
        out.video(
            "ST2067-21:2023:6.2.1/FrameLayout",
            fmt::format("FrameLayout shall be FullFrame (00h) or SeparateFields (01h), found: {}",
                        *d.frame_layout));
    }
    // Presence alone is the fault: a value of 0 is still reported.
    if (d.stored_f2_offset) {
        out.video("ST2067-21:2023:6.2.1/StoredF2Offset",
                  "StoredF2Offset shall not be present (Table 8)");
    }
    // Reported only when both values are present and differ. A SampledWidth without a StoredWidth
    // draws nothing from this rule.
    if (d.sampled_width && d.stored_width && *d.sampled_width != *d.stored_width) {
        out.video("ST2067-21:2023:6.2.1/SampledWidth",
                  fmt::format("SampledWidth ({}) shall not be present or shall be equal to "
                              "StoredWidth ({})",
                              *d.sampled_width, *d.stored_width));
    }
    if (d.sampled_height && d.stored_height && *d.sampled_height != *d.stored_height) {
        out.video("ST2067-21:2023:6.2.1/SampledHeight",
                  fmt::format("SampledHeight ({}) shall not be present or shall be equal to "
                              "StoredHeight ({})",
                              *d.sampled_height, *d.stored_height));
    }
    // Absent or 0 passes. Any other offset is reported with its value.
    if (d.sampled_x_offset && *d.sampled_x_offset != 0) {
        out.video("ST2067-21:2023:6.2.1/SampledXOffset",
                  fmt::format("SampledXOffset shall not be present or shall be 0, found: {}",
                              *d.sampled_x_offset));
    }
    if (d.sampled_y_offset && *d.sampled_y_offset != 0) {
        out.video("ST2067-21:2023:6.2.1/SampledYOffset",
                  fmt::format("SampledYOffset shall not be present or shall be 0, found: {}",
                              *d.sampled_y_offset));
    }
    // These four fields are forbidden outright, whatever value they hold.
    if (d.alpha_transparency) {
        out.video("ST2067-21:2023:6.2.1/AlphaTransparency",
                  "AlphaTransparency shall not be present (Table 8)");
    }
    if (d.image_alignment_offset) {
        out.video("ST2067-21:2023:6.2.1/ImageAlignmentOffset",
                  "ImageAlignmentOffset shall not be present (Table 8)");
    }
    if (d.image_start_offset) {
        out.video("ST2067-21:2023:6.2.1/ImageStartOffset",
                  "ImageStartOffset shall not be present (Table 8)");
    }
    if (d.image_end_offset) {
        out.video("ST2067-21:2023:6.2.1/ImageEndOffset",
                  "ImageEndOffset shall not be present (Table 8)");
    }
    // Comparing the optional to a constant is false when FrameLayout is absent, so an absent
    // layout never triggers either branch.
    if (d.frame_layout == kFullFrame && d.field_dominance) {
        out.video("ST2067-21:2023:6.2.1/FieldDominance",
                  "FieldDominance shall not be present for progressive (FullFrame) content");
    } else if (d.frame_layout == kSeparateFields && !d.field_dominance) {
        out.video("ST2067-21:2023:6.2.1/FieldDominance",
                  "FieldDominance shall be present for interlaced (SeparateFields) content");
    }
    // Missing and unrecognised ULs get different codes. has_known_colour later suppresses the
    // colour-system finding in both cases, so the problem is not reported twice.
    if (!d.color_primaries) {
        out.video("ST2067-21:2023:6.2.1/ColorPrimariesMissing",
                  "ColorPrimaries shall be present (Table 8)");
    } else if (d.color_primaries->kind == types::ColorPrimaries::Kind::Unknown) {
        out.video("ST2067-21:2023:6.2.4/ColorPrimariesUnknown",
                  fmt::format("Unrecognized ColorPrimaries UL: {}", *d.color_primaries));
    }
    // The same missing-versus-unknown split applies to the transfer characteristic.
    if (!d.transfer_characteristic) {
        out.video("ST2067-21:2023:6.2.1/TransferCharacteristicMissing",
                  "TransferCharacteristic shall be present (Table 8)");
    } else if (d.transfer_characteristic->kind == types::TransferCharacteristic::Kind::Unknown) {
        out.video(
            "ST2067-21:2023:6.2.2/TransferCharacteristicUnknown",
            fmt::format("Unrecognized TransferCharacteristic UL: {}", *d.transfer_characteristic));
    }
}

// Both colour ULs present and recognised.
template <typename Descriptor>
bool has_known_colour(const Descriptor& d) {
    // This guards the colour-system checks, so a descriptor whose colour ULs were already reported
    // as missing or unknown gets no extra ColorSystem finding.
    return d.color_primaries && d.transfer_characteristic &&
           d.color_primaries->kind != types::ColorPrimaries::Kind::Unknown &&
           d.transfer_characteristic->kind != types::TransferCharacteristic::Kind::Unknown;
}

// Chooses the bit depth from ComponentMaxRef and the range from ComponentMinRef, then demands the
// exact pair for that depth and range.
void check_rgb_reference_values(std::uint32_t min_ref, std::uint32_t max_ref,
                                DescriptorFindings& out) {
    for (const auto& row : kRgbReferenceValues) {
        // Only a max equal to one of the row's reference values selects the row. A max such as
        // 1000 or 941 matches no row, and nothing is reported.
        if (max_ref != row.narrow_max && max_ref != row.full_max) continue;
        // A minimum of 0 means full range (Qe2). Any other minimum is held to the narrow (Qe1)
        // values.
        const bool full = min_ref == 0;
        const std::uint32_t expected_min = full ? 0 : row.narrow_min;
        const std::uint32_t expected_max = full ? row.full_max : row.narrow_max;
        // Example: min 16 and max 255 select the 8-bit row through full_max. Since 16 is not 0,
        // narrow is expected (16/235), and a Qe1 mismatch is reported. Min 0 and max 940 select
        // the 10-bit row, and Qe2 0/1023 is expected.
        if (min_ref != expected_min || max_ref != expected_max) {
            out.video("ST2067-21:2023:6.3.2/ComponentRefValues",
                      fmt::format("ComponentMinRef={}, ComponentMaxRef={} do not match {} at {} "
                                  "bits (expected min={}, max={})",
                                  min_ref, max_ref,
                                  name(full ? QuantizationSystem::Qe2 : QuantizationSystem::Qe1),
                                  row.depth, expected_min, expected_max));
        }
        // The loop stops at the first row whose max matches, so at most one finding is produced.
        return;
    }
}

// These are RGBA-only rules, run after the shared rules. Findings follow the order of the checks
// below.
void check_rgba_rules(const cpl::RGBADescriptor& d, DescriptorFindings& out) {
    // Each missing reference value is reported on its own. The pair is checked against the table
    // only when both are present.
    if (!d.component_max_ref) {
        out.video("ST2067-21:2023:6.3/ComponentMaxRef",
                  "ComponentMaxRef shall be present (Table 10)");
    }
    if (!d.component_min_ref) {
        out.video("ST2067-21:2023:6.3/ComponentMinRef",
                  "ComponentMinRef shall be present (Table 10)");
    }
    // Absent and wrong-valued ScanningDirection share one code but have different messages.
    if (!d.scanning_direction) {
        out.video("ST2067-21:2023:6.3/ScanningDirection",
                  "ScanningDirection shall be present (Table 10)");
    } else if (*d.scanning_direction != kLeftToRightTopToBottom) {
        out.video("ST2067-21:2023:6.3/ScanningDirection",
                  fmt::format("ScanningDirection shall be 00h (LeftToRightTopToBottom), found: {}",
                              *d.scanning_direction));
    }
    if (d.alpha_max_ref) {
        out.video("ST2067-21:2023:6.3/AlphaMaxRef", "AlphaMaxRef shall not be present (Table 10)");
    }
    if (d.alpha_min_ref) {
        out.video("ST2067-21:2023:6.3/AlphaMinRef", "AlphaMinRef shall not be present (Table 10)");
    }
    if (d.palette)
        out.video("ST2067-21:2023:6.3/Palette", "Palette shall not be present (Table 10)");
    if (d.palette_layout) {
        out.video("ST2067-21:2023:6.3/PaletteLayout",
                  "PaletteLayout shall not be present (Table 10)");
    }
    // Neither value is compared when one of them is missing, since its absence was already
    // reported above.
    if (d.component_max_ref && d.component_min_ref) {
        check_rgb_reference_values(*d.component_min_ref, *d.component_max_ref, out);
    }
    // RGB has no coding equations, so nullopt is passed. Example: BT.2020 primaries with BT.709
    // transfer form no system and are reported. P3 D65 with PQ forms COLOR.6 and passes.
    if (has_known_colour(d) && !color_system_from_components(
                                   *d.color_primaries, *d.transfer_characteristic, std::nullopt)) {
        out.video("ST2067-21:2023:6.2/ColorSystem",
                  fmt::format("ColorPrimaries={} + TransferCharacteristic={} does not form a "
                              "recognized Color System for RGB",
                              *d.color_primaries, *d.transfer_characteristic));
    }
}

// Compares one present level with the expected value. An absent level is not reported.
void check_reference_level(std::string_view code, std::string_view field,
                           std::optional<std::uint32_t> value, std::uint32_t expected,
                           ColorSystem system, std::uint32_t depth, DescriptorFindings& out) {
    // Absence passes here because these three level fields are not required by the CDCI rules.
    if (!value || *value == expected) return;
    out.video(code, fmt::format("{}={} for {} at {}-bit; expected {}", field, *value,
                                display_text(system), depth, expected));
}

// Forms the colour system from all three ULs, then checks the reference levels that the system and
// depth require.
void check_cdci_colour(const cpl::CDCIDescriptor& d, DescriptorFindings& out) {
    // Any missing UL ends the check silently, because the shared and CDCI rules already report
    // each missing one.
    if (!d.color_primaries || !d.transfer_characteristic || !d.coding_equations) return;
    const auto system = color_system_from_components(*d.color_primaries, *d.transfer_characteristic,
                                                     d.coding_equations);
    // With no system, a finding is added only when all three ULs are recognised. An unknown UL
    // already has its own finding.
    if (!system) {
        // Example: BT.709 primaries and transfer with BT.2020 NCL equations are all known, yet
        // form no system, so they are reported.
        if (has_known_colour(d) &&
            d.coding_equations->kind != types::CodingEquations::Kind::Unknown) {
            out.video(
                "ST2067-21:2023:6.2/ColorSystem",
                fmt::format("ColorPrimaries={} + TransferCharacteristic={} + "
                            "CodingEquations={} does not form a recognized Color System",
                            *d.color_primaries, *d.transfer_characteristic, *d.coding_equations));
        }
        return;
    }
    // Without a depth there is no row to compare against. The missing depth is reported in
    // check_cdci_rules.
    if (!d.component_depth) return;
    const std::uint32_t depth = *d.component_depth;
    const auto levels = expected_levels(*system, depth);
    // There are no levels for a disallowed depth such as 14, for COLOR.6, for xvYCC at 12 or 16
    // bits, or for BT.2020 systems at 8 bits. These cases draw no level findings.
    if (!levels) return;
    // The three levels are checked in black, white, range order, each with its own code. Example:
    // COLOR.3 at 10 bits with levels 0/1023/1024 yields three findings expecting 64/940/897.
    check_reference_level("ST2067-21:2023:6.4.3/BlackRefLevel", "BlackRefLevel", d.black_ref_level,
                          levels->black, *system, depth, out);
    check_reference_level("ST2067-21:2023:6.4.3/WhiteRefLevel", "WhiteRefLevel", d.white_ref_level,
                          levels->white, *system, depth, out);
    check_reference_level("ST2067-21:2023:6.4.3/ColorRange", "ColorRange", d.color_range,
                          levels->range, *system, depth, out);
}

// These are CDCI-only rules, run after the shared rules. The colour-system and level check comes
// last, so its findings follow the field findings.
void check_cdci_rules(const cpl::CDCIDescriptor& d, DescriptorFindings& out) {
    if (!d.coding_equations) {
        out.video("ST2067-21:2023:6.2.1/CodingEquationsMissing",
                  "CodingEquations shall be present for Y'C'BC'R (Table 8)");
    } else if (d.coding_equations->kind == types::CodingEquations::Kind::Unknown) {
        out.video("ST2067-21:2023:6.2.3/CodingEquationsUnknown",
                  fmt::format("Unrecognized CodingEquations UL: {}", *d.coding_equations));
    }
    // Depth must be present and one of 8, 10, 12 or 16. These are exactly the depths
    // kReferenceLevels has rows for.
    if (!d.component_depth) {
        out.video("ST2067-21:2023:6.4/ComponentDepth",
                  "ComponentDepth shall be present (Table 12)");
    } else if (const auto depth = *d.component_depth;
               depth != 8 && depth != 10 && depth != 12 && depth != 16) {
        out.video(
            "ST2067-21:2023:6.4/ComponentDepth",
            fmt::format("ComponentDepth {} is not allowed; shall be 8, 10, 12, or 16", depth));
    }
    // Only 1 or 2 is allowed. Absent and wrong values share one code but have different messages.
    if (!d.horizontal_subsampling) {
        out.video("ST2067-21:2023:6.4/HorizontalSubsampling",
                  "HorizontalSubsampling shall be present and equal to 1 (4:4:4) or 2 (4:2:2)");
    } else if (*d.horizontal_subsampling != 1 && *d.horizontal_subsampling != 2) {
        out.video("ST2067-21:2023:6.4/HorizontalSubsampling",
                  fmt::format("HorizontalSubsampling shall be 1 (4:4:4) or 2 (4:2:2), found: {}",
                              *d.horizontal_subsampling));
    }
    // Only 1 is allowed here.
    if (!d.vertical_subsampling) {
        out.video("ST2067-21:2023:6.4/VerticalSubsampling",
                  "VerticalSubsampling shall be present and equal to 1");
    } else if (*d.vertical_subsampling != 1) {
        out.video(
            "ST2067-21:2023:6.4/VerticalSubsampling",
            fmt::format("VerticalSubsampling shall be 1, found: {}", *d.vertical_subsampling));
    }
    // ColorSiting must be present and 0.
    if (!d.color_siting) {
        out.video("ST2067-21:2023:6.4/ColorSiting", "ColorSiting shall be present and equal to 0");
    } else if (*d.color_siting != 0) {
        out.video("ST2067-21:2023:6.4/ColorSiting",
                  fmt::format("ColorSiting shall be 0, found: {}", *d.color_siting));
    }
    // As with the shared rules, presence alone is reported, whatever the value.
    if (d.reversed_byte_order) {
        out.video("ST2067-21:2023:6.4/ReversedByteOrder",
                  "ReversedByteOrder shall not be present (Table 12)");
    }
    if (d.padding_bits) {
        out.video("ST2067-21:2023:6.4/PaddingBits", "PaddingBits shall not be present (Table 12)");
    }
    if (d.alpha_sample_depth) {
        out.video("ST2067-21:2023:6.4/AlphaSampleDepth",
                  "AlphaSampleDepth shall not be present (Table 12)");
    }
    // This runs even when fields above were reported. It re-checks presence itself and skips what
    // it cannot evaluate.
    check_cdci_colour(d, out);
}

// The rules every picture descriptor ends with.
template <typename Descriptor>
void check_picture_metadata(const Descriptor& d, const cpl::CompositionPlaylist& cpl,
                            DescriptorFindings& out) {
    // The HDR metadata check runs first, so a PQ descriptor's Info finding comes before any
    // sub-descriptor finding.
    check_hdr_metadata(d.transfer_characteristic, cpl, out.location(), out.all());
    // With no PictureCompression, or with a non-JPEG 2000 one, no sub-descriptor finding is
    // produced. A ProRes descriptor without sub-descriptors therefore gets only the J2KRequired
    // error.
    if (d.picture_compression && is_jpeg2000(*d.picture_compression)) {
        validate_j2k_sub_descriptor(d.sub_descriptors, d.picture_compression, out.location(),
                                    out.all());
    }
}

// The location carries the CPL id and a path naming the descriptor's UUID and its kind. No segment
// is set.
Location descriptor_location(const cpl::CompositionPlaylist& cpl, const types::ImfUuid& id,
                             std::string_view kind) {
    Location location;
    location.cpl_id = cpl.id;
    // Example: id 0xab and kind RGBADescriptor give
    // "EssenceDescriptor[00000000-0000-4000-8000-0000000000ab]/RGBADescriptor".
    location.path = fmt::format("EssenceDescriptor[{}]/{}", types::to_string(id), kind);
    return location;
}

}  // namespace

// Six codec kinds count as JPEG 2000, including plain Jpeg2000 and HT.
bool is_jpeg2000(const types::VideoCodec& codec) {
    switch (codec.kind) {
        case CodecKind::Jpeg2000:
        case CodecKind::Jpeg2000Imf2k:
        case CodecKind::Jpeg2000Imf4k:
        case CodecKind::Jpeg2000Imf8k:
        case CodecKind::Jpeg2000Broadcast:
        case CodecKind::Jpeg2000Ht:
            return true;
        // ProRes, Unknown and every other kind fall here, which makes check_shared_rules report
        // J2KRequired.
        default:
            return false;
    }
}

// Reports at most one Encoding error: either the HT refusal or one profile's resolution finding.
void validate_j2k_profile(const types::VideoCodec& codec, std::uint32_t stored_width,
                          std::uint32_t stored_height, bool ht_allowed, const Location& location,
                          std::vector<ValidationIssue>& findings) {
    // Only the error helper is used, so findings from this function carry the Encoding category
    // rather than Video.
    DescriptorFindings out(location, findings);
    // HT coding never gets a resolution check. It is only refused when ht_allowed is false.
    if (codec.kind == CodecKind::Jpeg2000Ht) {
        if (!ht_allowed) {
            out.error(Category::Encoding, "ST2067-21:2023:6.2.5/J2K-HT-Not-Allowed",
                      "JPEG 2000 HT (ISO 15444-15) is not permitted by App2E 2020. HT-J2K was "
                      "introduced in ST 2067-21:2021.");
        }
        return;
    }
    // A codec without a row (plain Jpeg2000) draws nothing at any size. Example: 99999x99999
    // passes.
    for (const auto& limits : kJ2kProfileLimits) {
        if (limits.codec != codec.kind) continue;
        // Example with the 4K row: 2048x1080 fails because 2048 < 2049, and 4096x3113 fails
        // because 3113 > 3112. A height of 0 fails every profile.
        if (stored_width < limits.min_width || stored_width > limits.max_width ||
            stored_height < 1 || stored_height > limits.max_height) {
            out.error(Category::Encoding, limits.code,
                      fmt::format("{} does not support image resolution ({}/{}); width must be "
                                  "{}\u2013{}, height 1\u2013{}",
                                  limits.profile, stored_width, stored_height, limits.min_width,
                                  limits.max_width, limits.max_height));
        }
        // The first row with the codec's kind settles the result.
        return;
    }
}

// Adds one Info finding per call. PQ descriptors are checked one at a time, so each PQ descriptor
// gets its own finding.
void check_hdr_metadata(const std::optional<types::TransferCharacteristic>& transfer,
                        const cpl::CompositionPlaylist& cpl, const Location& location,
                        std::vector<ValidationIssue>& findings) {
    // Only the PQ (ST 2084) transfer is checked. Absent or other transfers, HLG included, draw
    // nothing.
    if (!transfer || transfer->kind != types::TransferCharacteristic::Kind::PqSt2084) return;
    const auto& properties = cpl.extension_properties;
    // Both values must be present. Having only MaxCLL, or having no ExtensionProperties at all,
    // still draws the finding.
    if (properties && properties->max_cll && properties->max_fall) return;
    findings.push_back(
        ValidationIssue::make(IssueSeverity::Info, Category::Video,
                              "ST2067-21:2023:7.5/MaxCLLMaxFALL",
                              "MaxCLL and MaxFALL are not present for PQ (ST 2084) content; per "
                              "\u00a77.5 they are optional (0..1 cardinality)")
            .with_suggestion("Consider adding MaxCLL and MaxFALL to ExtensionProperties")
            .with_location(location));
}

// A missing sub-descriptor is a Warning. Missing fields inside a present one are Errors.
void validate_j2k_sub_descriptor(const std::optional<cpl::VideoSubDescriptors>& sub_descriptors,
                                 const std::optional<types::VideoCodec>& picture_compression,
                                 const Location& location, std::vector<ValidationIssue>& findings) {
    // This repeats the JPEG 2000 test itself, so the function can be called directly with any
    // compression.
    if (!picture_compression || !is_jpeg2000(*picture_compression)) return;
    // A sub-descriptor list that holds only other kinds (such as a PHDR metadata track) counts as
    // missing.
    if (!sub_descriptors || !sub_descriptors->jpeg2000_sub_descriptor) {
        findings.push_back(
            ValidationIssue::make(IssueSeverity::Warning, Category::Encoding,
                                  "ST2067-21:2023:6.5.2/JPEG2000SubDescriptor",
                                  "JPEG2000SubDescriptor is missing; Table 14 requires this "
                                  "descriptor for JPEG 2000 picture essence")
                .with_suggestion("Include JPEG2000SubDescriptor metadata in CPL/mapping when "
                                 "available")
                .with_location(location));
        return;
    }
    // From here on, findings go through DescriptorFindings, so they are Errors at the same
    // location.
    const cpl::JPEG2000SubDescriptor& j2k = *sub_descriptors->jpeg2000_sub_descriptor;
    DescriptorFindings out(location, findings);
    if (!j2k.coding_style_default) {
        out.error(Category::Encoding, "ST2067-21:2023:6.5.2/CodingStyle",
                  "CodingStyleDefault (Coding Style) shall be present (Table 14)");
    }
    if (!j2k.j2c_layout) {
        out.error(Category::Encoding, "ST2067-21:2023:6.5.2/J2CLayout",
                  "J2CLayout shall be present (Table 14, \u00a76.5.2)");
    }
    // The extended-capabilities field is required only when Rsiz has the HT bit set. Rsiz values
    // without that bit, or no Rsiz at all, pass.
    if (j2k.rsiz && (*j2k.rsiz & kRsizHtCapability) != 0 && !j2k.j2k_extended_capabilities) {
        out.error(Category::Encoding, "ST2067-21:2023:6.5.2/J2KExtendedCapabilities",
                  "J2KExtendedCapabilities shall be present when ISO/IEC 15444-15 coding is used "
                  "(Table 14)");
    }
}

// A single entry may carry both an RGBA and a CDCI descriptor. Each is checked with its own
// location, RGBA first.
void validate_image_descriptors(const cpl::CompositionPlaylist& cpl, bool ht_allowed,
                                std::vector<ValidationIssue>& findings) {
    // A CPL without an EssenceDescriptorList produces no findings.
    if (!cpl.essence_descriptor_list) return;
    for (const cpl::EssenceDescriptor& descriptor :
         cpl.essence_descriptor_list->essence_descriptor) {
        // Every descriptor runs the same three passes in order: shared rules, kind-specific rules,
        // then picture metadata. The order of its findings follows that sequence.
        if (const auto& rgba = descriptor.rgba_descriptor) {
            const Location location = descriptor_location(cpl, descriptor.id, "RGBADescriptor");
            DescriptorFindings out(location, findings);
            // The HT permission is forwarded from here, and it affects only the profile check.
            check_shared_rules(*rgba, ht_allowed, out);
            check_rgba_rules(*rgba, out);
            check_picture_metadata(*rgba, cpl, out);
        }
        // This is not else-if: a CDCI descriptor on the same entry is checked as well.
        if (const auto& cdci = descriptor.cdci_descriptor) {
            const Location location = descriptor_location(cpl, descriptor.id, "CDCIDescriptor");
            DescriptorFindings out(location, findings);
            check_shared_rules(*cdci, ht_allowed, out);
            check_cdci_rules(*cdci, out);
            check_picture_metadata(*cdci, cpl, out);
        }
    }
}

}  // namespace pelvane::constraints
