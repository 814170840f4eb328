// Picture-descriptor rules: each rule's boundary from a compliant descriptor changed one field at
// a time, the profile limits, the colour systems and the reference values.
#include "core/constraints/app2e_image_checks.hpp"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constraints/app2e_color_system.hpp"
#include "core/constraints/app2e_test_builder.hpp"

namespace pelvane::constraints {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using CK = types::VideoCodec::Kind;
using PK = types::ColorPrimaries::Kind;
using TK = types::TransferCharacteristic::Kind;
using EK = types::CodingEquations::Kind;

// Runs the whole descriptor pass and requires every finding's code to pass catalogued, so an
// uncatalogued code fails the test where it appears.
std::vector<diagnostics::ValidationIssue> check(const cpl::CompositionPlaylist& cpl,
                                                bool ht_allowed = true) {
    std::vector<diagnostics::ValidationIssue> findings;
    validate_image_descriptors(cpl, ht_allowed, findings);
    // This is EXPECT, not ASSERT, so the findings are still returned for the caller's own
    // expectations.
    for (const auto& f : findings) EXPECT_TRUE(catalogued(f.code)) << f.code;
    return findings;
}

// Checks one descriptor inside a single-entry CPL and returns each finding as a "code | message"
// string, as the expected lists below are written.
template <typename Descriptor>
std::vector<std::string> check_one(Descriptor d, bool ht_allowed = true) {
    return code_and_message(check(cpl_with({entry(1, std::move(d))}), ht_allowed));
}

// A compliant RGBA and a compliant CDCI draw nothing, whether or not HT is allowed. A CPL built
// with no entries also draws nothing.
TEST(App2eImageDescriptors, CompliantDescriptorsDrawNothing) {
    const auto cpl = cpl_with({entry(1, compliant_rgba()), entry(2, compliant_cdci())});
    EXPECT_THAT(check(cpl, true), IsEmpty());
    EXPECT_THAT(check(cpl, false), IsEmpty());
    EXPECT_THAT(check(cpl_with({})), IsEmpty());
}

// Puts a forbidden field on both descriptors of one entry to check the location path, severity and
// category of each finding, and that RGBA findings precede CDCI ones.
TEST(App2eImageDescriptors, FindingsCarryTheDescriptorPathAndCplId) {
    auto rgba = compliant_rgba();
    // A value of 0 is still reported: the rule is about presence.
    rgba.stored_f2_offset = 0;
    auto cdci = compliant_cdci();
    cdci.stored_f2_offset = 0;
    // The second descriptor is added to the same entry, so both findings share id 0xab and differ
    // only in kind.
    cpl::EssenceDescriptor both = entry(0xab, rgba);
    both.cdci_descriptor = cdci;
    const auto findings = check(cpl_with({both}));
    // There is exactly one finding per descriptor, since nothing else on the compliant descriptors
    // is faulty.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].location.path,
              "EssenceDescriptor[00000000-0000-4000-8000-0000000000ab]/RGBADescriptor");
    EXPECT_EQ(findings[1].location.path,
              "EssenceDescriptor[00000000-0000-4000-8000-0000000000ab]/CDCIDescriptor");
    // Every finding carries the CPL id and no segment, as descriptor_location sets.
    for (const auto& f : findings) {
        EXPECT_EQ(f.location.cpl_id, kCplId);
        EXPECT_EQ(f.severity, diagnostics::IssueSeverity::Error);
        EXPECT_EQ(f.category, diagnostics::Category::Video);
        EXPECT_FALSE(f.location.segment.has_value());
    }
}

// Each case changes one aspect of a compliant RGBA descriptor and lists the exact findings, in
// order.
struct RgbaCase {
    std::string_view name;
    std::function<void(cpl::RGBADescriptor&)> change;
    std::vector<std::string> expected;
};

// Cases include boundaries that must draw nothing (empty expected lists) next to ones that must
// draw findings.
TEST(App2eImageDescriptors, RgbaRules) {
    const RgbaCase cases[] = {
        {"ProRes",
         [](auto& d) { d.picture_compression = codec(CK::ProRes); },
         {"ST2067-21:2023:6.2.5/J2KRequired | PictureCompression shall be JPEG 2000 for App2E, "
          "found: ProRes"}},
        {"unknown codec",
         [](auto& d) {
             // An unknown codec is not JPEG 2000, so it gets the same J2KRequired error and no
             // profile or sub-descriptor check.
             d.picture_compression = types::VideoCodec{CK::Unknown, "urn:x"};
         },
         {"ST2067-21:2023:6.2.5/J2KRequired | PictureCompression shall be JPEG 2000 for App2E, "
          "found: Unknown(urn:x)"}},
        {"IMF 8K coding of an 8K picture",
         [](auto& d) {
             // Changing the codec also requires a matching size: 7680x4320 is inside the 8K row's
             // 4097–8192 width and 1–6224 height.
             d.picture_compression = codec(CK::Jpeg2000Imf8k);
             d.stored_width = 7680;
             d.stored_height = 4320;
         },
         {}},
        {"IMF 8K coding of a 2K picture",
         [](auto& d) { d.picture_compression = codec(CK::Jpeg2000Imf8k); },
         {"ST2067-21:2023:6.2.5/J2K-8K-Resolution | JPEG 2000 IMF 8K Profile does not support "
          "image resolution (1920/1080); width must be 4097–8192, height 1–6224"}},
        {"MixedFields",
         [](auto& d) { d.frame_layout = "MixedFields"; },
         {"ST2067-21:2023:6.2.1/FrameLayout | FrameLayout shall be FullFrame (00h) or "
          "SeparateFields (01h), found: MixedFields"}},
        {"SeparateFields without dominance",
         [](auto& d) { d.frame_layout = "SeparateFields"; },
         {"ST2067-21:2023:6.2.1/FieldDominance | FieldDominance shall be present for interlaced "
          "(SeparateFields) content"}},
        {"SeparateFields with dominance",
         [](auto& d) {
             d.frame_layout = "SeparateFields";
             d.field_dominance = 1;
         },
         {}},
        {"FullFrame with dominance",
         [](auto& d) { d.field_dominance = 1; },
         {"ST2067-21:2023:6.2.1/FieldDominance | FieldDominance shall not be present for "
          "progressive (FullFrame) content"}},
        {"sampled size equal to stored",
         [](auto& d) {
             d.sampled_width = 1920;
             d.sampled_height = 1080;
             d.sampled_x_offset = 0;
             d.sampled_y_offset = 0;
         },
         {}},
        {"sampled size and offsets differ",
         [](auto& d) {
             d.sampled_width = 1919;
             d.sampled_height = 1081;
             d.sampled_x_offset = 1;
             d.sampled_y_offset = 2;
         },
         {"ST2067-21:2023:6.2.1/SampledWidth | SampledWidth (1919) shall not be present or shall "
          "be equal to StoredWidth (1920)",
          "ST2067-21:2023:6.2.1/SampledHeight | SampledHeight (1081) shall not be present or "
          "shall be equal to StoredHeight (1080)",
          "ST2067-21:2023:6.2.1/SampledXOffset | SampledXOffset shall not be present or shall be "
          "0, found: 1",
          "ST2067-21:2023:6.2.1/SampledYOffset | SampledYOffset shall not be present or shall be "
          "0, found: 2"}},
        {"sampled width without stored width",
         [](auto& d) {
             // SampledWidth alone draws no Sampled finding without StoredWidth. The only finding
             // is the 2K profile's, because the missing width is passed as 0.
             d.stored_width.reset();
             d.sampled_width = 5;
         },
         {"ST2067-21:2023:6.2.5/J2K-2K-Resolution | JPEG 2000 IMF 2K Profile does not support "
          "image resolution (0/1080); width must be 1\u20132048, height 1\u20131556"}},
        {"forbidden picture fields",
         [](auto& d) {
             // Every forbidden field is set to a zero or false value to show that presence alone
             // is reported. Findings follow the rule order in check_shared_rules.
             d.stored_f2_offset = 0;
             d.alpha_transparency = "false";
             d.image_alignment_offset = 0;
             d.image_start_offset = 0;
             d.image_end_offset = 0;
         },
         {"ST2067-21:2023:6.2.1/StoredF2Offset | StoredF2Offset shall not be present (Table 8)",
          "ST2067-21:2023:6.2.1/AlphaTransparency | AlphaTransparency shall not be present "
          "(Table 8)",
          "ST2067-21:2023:6.2.1/ImageAlignmentOffset | ImageAlignmentOffset shall not be present "
          "(Table 8)",
          "ST2067-21:2023:6.2.1/ImageStartOffset | ImageStartOffset shall not be present (Table 8)",
          "ST2067-21:2023:6.2.1/ImageEndOffset | ImageEndOffset shall not be present (Table 8)"}},
        {"colour ULs missing",
         [](auto& d) {
             // Missing colour ULs give the two Missing findings and no ColorSystem finding,
             // because has_known_colour is false.
             d.color_primaries.reset();
             d.transfer_characteristic.reset();
         },
         {"ST2067-21:2023:6.2.1/ColorPrimariesMissing | ColorPrimaries shall be present (Table 8)",
          "ST2067-21:2023:6.2.1/TransferCharacteristicMissing | TransferCharacteristic shall be "
          "present (Table 8)"}},
        {"colour ULs unknown",
         [](auto& d) {
             // Unknown ULs are reported with their raw text, and the colour-system rule stays
             // silent.
             d.color_primaries = types::ColorPrimaries{PK::Unknown, "urn:smpte:ul:p"};
             d.transfer_characteristic = types::TransferCharacteristic{TK::Unknown, "t"};
         },
         {"ST2067-21:2023:6.2.4/ColorPrimariesUnknown | Unrecognized ColorPrimaries UL: "
          "Unknown(urn:smpte:ul:p)",
          "ST2067-21:2023:6.2.2/TransferCharacteristicUnknown | Unrecognized "
          "TransferCharacteristic UL: Unknown(t)"}},
        {"reference values and scanning direction missing",
         [](auto& d) {
             // With both reference values missing, check_rgb_reference_values is not reached, so
             // only the presence findings appear.
             d.component_max_ref.reset();
             d.component_min_ref.reset();
             d.scanning_direction.reset();
         },
         {"ST2067-21:2023:6.3/ComponentMaxRef | ComponentMaxRef shall be present (Table 10)",
          "ST2067-21:2023:6.3/ComponentMinRef | ComponentMinRef shall be present (Table 10)",
          "ST2067-21:2023:6.3/ScanningDirection | ScanningDirection shall be present (Table 10)"}},
        {"other scanning direction",
         [](auto& d) { d.scanning_direction = "ScanningDirection_RightToLeftTopToBottom"; },
         {"ST2067-21:2023:6.3/ScanningDirection | ScanningDirection shall be 00h "
          "(LeftToRightTopToBottom), found: ScanningDirection_RightToLeftTopToBottom"}},
        {"alpha and palette fields",
         [](auto& d) {
             // Alpha and palette fields are each reported for presence alone.
             d.alpha_max_ref = 1;
             d.alpha_min_ref = 0;
             d.palette = "00";
             d.palette_layout = "00";
         },
         {"ST2067-21:2023:6.3/AlphaMaxRef | AlphaMaxRef shall not be present (Table 10)",
          "ST2067-21:2023:6.3/AlphaMinRef | AlphaMinRef shall not be present (Table 10)",
          "ST2067-21:2023:6.3/Palette | Palette shall not be present (Table 10)",
          "ST2067-21:2023:6.3/PaletteLayout | PaletteLayout shall not be present (Table 10)"}},
        {"BT.2020 primaries with BT.709 transfer",
         [](auto& d) { d.color_primaries = primaries(PK::Bt2020); },
         {"ST2067-21:2023:6.2/ColorSystem | ColorPrimaries=BT.2020 + TransferCharacteristic=BT.709 "
          "does not form a recognized Color System for RGB"}},
        {"DCI P3 primaries with PQ",
         [](auto& d) {
             // PQ transfer also triggers the MaxCLL/MaxFALL Info, since the compliant CPL lacks
             // those light levels. That finding comes after the colour-system finding because the
             // metadata pass runs last.
             d.color_primaries = primaries(PK::DciP3);
             d.transfer_characteristic = transfer(TK::PqSt2084);
         },
         {"ST2067-21:2023:6.2/ColorSystem | ColorPrimaries=DCI P3 + TransferCharacteristic=SMPTE "
          "ST 2084 (PQ) does not form a recognized Color System for RGB",
          "ST2067-21:2023:7.5/MaxCLLMaxFALL | MaxCLL and MaxFALL are not present for PQ (ST "
          "2084) content; per \u00a77.5 they are optional (0..1 cardinality)"}},
        {"ProRes has no sub-descriptor rule",
         [](auto& d) {
             // With no sub-descriptors and a non-JPEG 2000 codec, only J2KRequired appears: the
             // sub-descriptor warning applies to JPEG 2000 alone.
             d.picture_compression = codec(CK::ProRes);
             d.sub_descriptors.reset();
         },
         {"ST2067-21:2023:6.2.5/J2KRequired | PictureCompression shall be JPEG 2000 for App2E, "
          "found: ProRes"}},
    };
    // Each case starts from a fresh compliant descriptor, so the changes do not leak between
    // cases.
    for (const auto& c : cases) {
        auto d = compliant_rgba();
        c.change(d);
        EXPECT_THAT(check_one(d), ElementsAreArray(c.expected)) << c.name;
    }
}

// This has the same shape as RgbaCase, applied to compliant CDCI descriptors.
struct CdciCase {
    std::string_view name;
    std::function<void(cpl::CDCIDescriptor&)> change;
    std::vector<std::string> expected;
};

// The expected lists follow the CDCI rule order: coding equations, depth, subsampling, siting,
// forbidden fields, then colour system and levels.
TEST(App2eImageDescriptors, CdciRules) {
    const CdciCase cases[] = {
        {"coding equations missing",
         [](auto& d) { d.coding_equations.reset(); },
         {"ST2067-21:2023:6.2.1/CodingEquationsMissing | CodingEquations shall be present for "
          "Y'C'BC'R (Table 8)"}},
        {"coding equations unknown",
         [](auto& d) {
             // An unknown equations UL suppresses the colour-system finding, so only the Unknown
             // finding appears.
             d.coding_equations = types::CodingEquations{EK::Unknown, "e"};
         },
         {"ST2067-21:2023:6.2.3/CodingEquationsUnknown | Unrecognized CodingEquations UL: "
          "Unknown(e)"}},
        {"depth missing",
         [](auto& d) { d.component_depth.reset(); },
         {"ST2067-21:2023:6.4/ComponentDepth | ComponentDepth shall be present (Table 12)"}},
        {"depth 14",
         [](auto& d) { d.component_depth = 14; },
         {"ST2067-21:2023:6.4/ComponentDepth | ComponentDepth 14 is not allowed; shall be 8, 10, "
          "12, or 16"}},
        {"4:4:4", [](auto& d) { d.horizontal_subsampling = 1; }, {}},
        {"subsampling 4 and 2",
         [](auto& d) {
             // Both subsampling values are wrong, giving one finding each in horizontal then
             // vertical order.
             d.horizontal_subsampling = 4;
             d.vertical_subsampling = 2;
         },
         {"ST2067-21:2023:6.4/HorizontalSubsampling | HorizontalSubsampling shall be 1 (4:4:4) or "
          "2 (4:2:2), found: 4",
          "ST2067-21:2023:6.4/VerticalSubsampling | VerticalSubsampling shall be 1, found: 2"}},
        {"subsampling and siting missing",
         [](auto& d) {
             // Missing subsampling and siting use the "shall be present" messages, which differ
             // from the wrong-value ones.
             d.horizontal_subsampling.reset();
             d.vertical_subsampling.reset();
             d.color_siting.reset();
         },
         {"ST2067-21:2023:6.4/HorizontalSubsampling | HorizontalSubsampling shall be present and "
          "equal to 1 (4:4:4) or 2 (4:2:2)",
          "ST2067-21:2023:6.4/VerticalSubsampling | VerticalSubsampling shall be present and equal "
          "to 1",
          "ST2067-21:2023:6.4/ColorSiting | ColorSiting shall be present and equal to 0"}},
        {"Rec601 siting",
         [](auto& d) { d.color_siting = 4; },
         {"ST2067-21:2023:6.4/ColorSiting | ColorSiting shall be 0, found: 4"}},
        {"forbidden Y'CbCr fields",
         [](auto& d) {
             // Presence alone is reported, even for the "false" and 0 values set here.
             d.reversed_byte_order = "false";
             d.padding_bits = 0;
             d.alpha_sample_depth = 0;
         },
         {"ST2067-21:2023:6.4/ReversedByteOrder | ReversedByteOrder shall not be present (Table "
          "12)",
          "ST2067-21:2023:6.4/PaddingBits | PaddingBits shall not be present (Table 12)",
          "ST2067-21:2023:6.4/AlphaSampleDepth | AlphaSampleDepth shall not be present (Table "
          "12)"}},
        {"BT.709 with BT.2020 equations",
         [](auto& d) { d.coding_equations = equations(EK::Bt2020Ncl); },
         {"ST2067-21:2023:6.2/ColorSystem | ColorPrimaries=BT.709 + TransferCharacteristic=BT.709 "
          "+ CodingEquations=BT.2020 NCL does not form a recognized Color System"}},
        {"P3 D65 PQ is RGB only",
         [](auto& d) {
             // P3 D65 with PQ forms COLOR.6 only without coding equations. With BT.709 equations
             // there is no system, so a ColorSystem finding is followed by the PQ Info.
             d.color_primaries = primaries(PK::P3D65);
             d.transfer_characteristic = transfer(TK::PqSt2084);
             d.coding_equations = equations(EK::Bt709);
         },
         {"ST2067-21:2023:6.2/ColorSystem | ColorPrimaries=P3 D65 + TransferCharacteristic=SMPTE "
          "ST 2084 (PQ) + CodingEquations=BT.709 does not form a recognized Color System",
          "ST2067-21:2023:7.5/MaxCLLMaxFALL | MaxCLL and MaxFALL are not present for PQ (ST "
          "2084) content; per \u00a77.5 they are optional (0..1 cardinality)"}},
        {"unknown primaries: no colour-system finding",
         [](auto& d) {
             // Unknown primaries leave has_known_colour false, so only the ColorPrimariesUnknown
             // finding appears.
             d.color_primaries = types::ColorPrimaries{PK::Unknown, "p"};
         },
         {"ST2067-21:2023:6.2.4/ColorPrimariesUnknown | Unrecognized ColorPrimaries UL: "
          "Unknown(p)"}},
        {"COLOR.3 colour range of xvYCC",
         [](auto& d) { d.color_range = 1013; },
         {"ST2067-21:2023:6.4.3/ColorRange | ColorRange=1013 for COLOR.3 (BT.709 / BT.709 / "
          "BT.709) at 10-bit; expected 897"}},
        {"full-range levels at 10 bits",
         [](auto& d) {
             // Full-range 10-bit values are wrong for COLOR.3, which expects narrow levels. All
             // three findings appear, in black, white, range order.
             d.black_ref_level = 0;
             d.white_ref_level = 1023;
             d.color_range = 1024;
         },
         {"ST2067-21:2023:6.4.3/BlackRefLevel | BlackRefLevel=0 for COLOR.3 (BT.709 / BT.709 / "
          "BT.709) at 10-bit; expected 64",
          "ST2067-21:2023:6.4.3/WhiteRefLevel | WhiteRefLevel=1023 for COLOR.3 (BT.709 / BT.709 / "
          "BT.709) at 10-bit; expected 940",
          "ST2067-21:2023:6.4.3/ColorRange | ColorRange=1024 for COLOR.3 (BT.709 / BT.709 / "
          "BT.709) at 10-bit; expected 897"}},
        {"absent levels are not checked",
         [](auto& d) {
             // With all three levels absent, COLOR.3 at the compliant depth still draws nothing,
             // because each level is checked only when present.
             d.black_ref_level.reset();
             d.white_ref_level.reset();
             d.color_range.reset();
         },
         {}},
    };
    // Each case starts from a fresh compliant CDCI descriptor.
    for (const auto& c : cases) {
        auto d = compliant_cdci();
        c.change(d);
        EXPECT_THAT(check_one(d), ElementsAreArray(c.expected)) << c.name;
    }
}

// Each system's reference levels at each depth: the expected triple, or none when unchecked.
TEST(App2eImageDescriptors, YcbcrReferenceLevelsBySystemAndDepth) {
    // The primaries, transfer and equations triple picks the colour system that check_cdci_colour
    // forms.
    struct System {
        PK p;
        TK t;
        EK e;
    };
    // Each triple maps to a system: bt601 to COLOR.1, bt709 to COLOR.3, xvycc to COLOR.4, bt2020
    // to COLOR.5 and hlg to COLOR.8, matching the rows tested in App2eColorSystem.
    const System bt709{PK::Bt709, TK::Bt709, EK::Bt709};
    const System bt601{PK::Bt601_625, TK::Bt709, EK::Bt601};
    const System xvycc{PK::Bt709, TK::XvYcc709, EK::Bt709};
    const System bt2020{PK::Bt2020, TK::Bt2020, EK::Bt2020Ncl};
    const System hlg{PK::Bt2020, TK::Hlg, EK::Bt2020Ncl};
    struct Case {
        System system;
        std::uint32_t depth;
        std::optional<std::array<std::uint32_t, 3>> levels;
    };
    // Cases with nullopt are the depth and group combinations that kReferenceLevels leaves empty:
    // xvYCC at 12 and 16 bits and BT.2020 at 8 bits.
    const Case cases[] = {
        {bt709, 8, {{16, 235, 225}}},     {bt601, 10, {{64, 940, 897}}},
        {bt709, 12, {{256, 3760, 3585}}}, {bt709, 16, {{4096, 60160, 57345}}},
        {xvycc, 8, {{16, 235, 254}}},     {xvycc, 10, {{64, 940, 1013}}},
        {xvycc, 12, std::nullopt},        {xvycc, 16, std::nullopt},
        {bt2020, 8, std::nullopt},        {bt2020, 10, {{64, 940, 897}}},
        {hlg, 12, {{256, 3760, 3585}}},   {bt2020, 16, {{4096, 60160, 57345}}},
    };
    for (const auto& c : cases) {
        // The depth is set from each case, while the colour ULs replace the compliant COLOR.3
        // ones.
        auto d = compliant_cdci();
        d.color_primaries = primaries(c.system.p);
        d.transfer_characteristic = transfer(c.system.t);
        d.coding_equations = equations(c.system.e);
        d.component_depth = c.depth;
        const std::string where =
            fmt::format("{} {}", to_string(*d.transfer_characteristic), c.depth);
        // Levels one off every expected value: three findings, or none when unchecked.
        d.black_ref_level = 1;
        d.white_ref_level = 2;
        d.color_range = 3;
        // This expects exactly three findings when levels exist for the case, otherwise none.
        EXPECT_EQ(check_one(d).size(), c.levels ? 3u : 0u) << where;
        if (!c.levels) continue;
        // With the exact triple set, the same descriptor must then draw nothing.
        d.black_ref_level = (*c.levels)[0];
        d.white_ref_level = (*c.levels)[1];
        d.color_range = (*c.levels)[2];
        EXPECT_THAT(check_one(d), IsEmpty()) << where;
    }
}

// Covers each depth's narrow and full pairs, mismatches that select a row through either max, and
// maxima that match no row.
TEST(App2eImageDescriptors, RgbReferenceValuesByDepthAndRange) {
    struct Case {
        std::uint32_t min, max;
        std::string expected;  // empty: no finding
    };
    // An empty expected string means no finding. The last two cases have maxima (1000, 941) that
    // match no row, so check_rgb_reference_values stays silent.
    const Case cases[] = {
        {0, 255, ""},
        {16, 235, ""},
        {64, 940, ""},
        {0, 1023, ""},
        {256, 3760, ""},
        {0, 4095, ""},
        {4096, 60160, ""},
        {0, 65535, ""},
        {16, 255,
         "ComponentMinRef=16, ComponentMaxRef=255 do not match Qe1 at 8 bits (expected "
         "min=16, max=235)"},
        {64, 1023,
         "ComponentMinRef=64, ComponentMaxRef=1023 do not match Qe1 at 10 bits "
         "(expected min=64, max=940)"},
        {0, 940,
         "ComponentMinRef=0, ComponentMaxRef=940 do not match Qe2 at 10 bits (expected "
         "min=0, max=1023)"},
        {16, 940,
         "ComponentMinRef=16, ComponentMaxRef=940 do not match Qe1 at 10 bits (expected "
         "min=64, max=940)"},
        {0, 3760,
         "ComponentMinRef=0, ComponentMaxRef=3760 do not match Qe2 at 12 bits (expected "
         "min=0, max=4095)"},
        {64, 4095,
         "ComponentMinRef=64, ComponentMaxRef=4095 do not match Qe1 at 12 bits "
         "(expected min=256, max=3760)"},
        {0, 1000, ""},
        {64, 941, ""},
    };
    // Only the two reference values change. The rest of the compliant RGBA descriptor draws
    // nothing.
    for (const auto& c : cases) {
        auto d = compliant_rgba();
        d.component_min_ref = c.min;
        d.component_max_ref = c.max;
        const auto found = check_one(d);
        // Otherwise exactly one ComponentRefValues finding must appear, with the expected message.
        if (c.expected.empty()) {
            EXPECT_THAT(found, IsEmpty()) << c.min << "/" << c.max;
        } else {
            EXPECT_THAT(found,
                        ElementsAre("ST2067-21:2023:6.3.2/ComponentRefValues | " + c.expected))
                << c.min << "/" << c.max;
        }
    }
}

// Checks which primaries, transfer and equations combinations form each colour system, and the
// display text of every system.
TEST(App2eColorSystem, RowsAndUnrecognisedCombinations) {
    struct Case {
        PK p;
        TK t;
        std::optional<EK> e;
        std::optional<ColorSystem> system;
    };
    // Absent coding equations still form COLOR.1, COLOR.3, COLOR.6 and COLOR.7. Wrong equations,
    // an unlisted transfer or any Unknown kind form none.
    const Case cases[] = {
        {PK::Bt601_625, TK::Bt709, EK::Bt601, ColorSystem::Color1},
        {PK::Bt601_625, TK::Bt709, std::nullopt, ColorSystem::Color1},
        {PK::Bt601_525, TK::Bt709, EK::Bt601, ColorSystem::Color2},
        {PK::Bt709, TK::Bt709, EK::Bt709, ColorSystem::Color3},
        {PK::Bt709, TK::Bt709, std::nullopt, ColorSystem::Color3},
        {PK::Bt709, TK::XvYcc709, EK::Bt709, ColorSystem::Color4},
        {PK::Bt2020, TK::Bt2020, EK::Bt2020Ncl, ColorSystem::Color5},
        {PK::P3D65, TK::PqSt2084, std::nullopt, ColorSystem::Color6},
        {PK::Bt2020, TK::PqSt2084, EK::Bt2020Ncl, ColorSystem::Color7},
        {PK::Bt2020, TK::PqSt2084, std::nullopt, ColorSystem::Color7},
        {PK::Bt2020, TK::Hlg, EK::Bt2020Ncl, ColorSystem::Color8},
        {PK::P3D65, TK::PqSt2084, EK::Bt2020Ncl, std::nullopt},
        {PK::Bt601_625, TK::Bt709, EK::Bt709, std::nullopt},
        {PK::Bt709, TK::Bt2020, std::nullopt, std::nullopt},
        {PK::DciP3, TK::PqSt2084, std::nullopt, std::nullopt},
        {PK::Bt709, TK::Linear, EK::Bt709, std::nullopt},
        {PK::Unknown, TK::Bt709, EK::Bt709, std::nullopt},
        {PK::Bt709, TK::Unknown, EK::Bt709, std::nullopt},
        {PK::Bt709, TK::Bt709, EK::Unknown, std::nullopt},
    };
    for (const auto& c : cases) {
        // An absent equations kind is passed as nullopt, as for RGB descriptors.
        const std::optional<types::CodingEquations> e =
            c.e ? std::optional(equations(*c.e)) : std::nullopt;
        EXPECT_EQ(color_system_from_components(primaries(c.p), transfer(c.t), e), c.system)
            << to_string(primaries(c.p)) << " / " << to_string(transfer(c.t));
    }
    // There is one display text per system, in COLOR.1 to COLOR.8 order.
    const std::string_view texts[] = {
        "COLOR.1 (BT.601-625 / BT.709 / BT.601)",    "COLOR.2 (BT.601-525 / BT.709 / BT.601)",
        "COLOR.3 (BT.709 / BT.709 / BT.709)",        "COLOR.4 (BT.709 / xvYCC 709 / BT.709)",
        "COLOR.5 (BT.2020 / BT.2020 / BT.2020 NCL)", "COLOR.6 (P3 D65 / PQ / RGB)",
        "COLOR.7 (BT.2020 / PQ / BT.2020 NCL)",      "COLOR.8 (BT.2020 / HLG / BT.2020 NCL)",
    };
    // This relies on the ColorSystem enumerators being numbered from 0 in COLOR.1 to COLOR.8
    // order.
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(display_text(static_cast<ColorSystem>(i)), texts[i]);
    }
}

// Probes each profile's resolution bounds just inside and just outside, plus the HT and no-row
// codecs.
TEST(App2eJ2kProfile, ResolutionLimitsOfEachProfile) {
    struct Case {
        CK codec;
        std::uint32_t width, height;
        bool ht_allowed;
        std::string_view code;  // empty: no finding
    };
    constexpr std::string_view k2k = "ST2067-21:2023:6.2.5/J2K-2K-Resolution";
    constexpr std::string_view k4k = "ST2067-21:2023:6.2.5/J2K-4K-Resolution";
    constexpr std::string_view k8k = "ST2067-21:2023:6.2.5/J2K-8K-Resolution";
    constexpr std::string_view kBcp = "ST2067-21:2023:6.2.5/J2K-BCP-Resolution";
    constexpr std::string_view kHt = "ST2067-21:2023:6.2.5/J2K-HT-Not-Allowed";
    // An empty code means no finding. The cases show inclusive bounds: 2048x1556 passes 2K, while
    // 2049 or 1557 fails, and a 0 width or height fails.
    const Case cases[] = {
        {CK::Jpeg2000Imf2k, 1, 1, true, ""},
        {CK::Jpeg2000Imf2k, 2048, 1556, true, ""},
        {CK::Jpeg2000Imf2k, 2049, 1080, true, k2k},
        {CK::Jpeg2000Imf2k, 2048, 1557, true, k2k},
        {CK::Jpeg2000Imf2k, 0, 1080, true, k2k},
        {CK::Jpeg2000Imf2k, 1920, 0, true, k2k},
        {CK::Jpeg2000Imf4k, 2049, 1, true, ""},
        {CK::Jpeg2000Imf4k, 4096, 3112, true, ""},
        {CK::Jpeg2000Imf4k, 2048, 1080, true, k4k},
        {CK::Jpeg2000Imf4k, 4097, 2160, true, k4k},
        {CK::Jpeg2000Imf4k, 4096, 3113, true, k4k},
        {CK::Jpeg2000Imf4k, 7680, 4320, true, k4k},
        {CK::Jpeg2000Imf8k, 7680, 4320, true, ""},
        {CK::Jpeg2000Imf8k, 4097, 1, true, ""},
        {CK::Jpeg2000Imf8k, 8192, 6224, true, ""},
        {CK::Jpeg2000Imf8k, 4096, 2160, true, k8k},
        {CK::Jpeg2000Imf8k, 8193, 4320, true, k8k},
        {CK::Jpeg2000Imf8k, 8192, 6225, true, k8k},
        {CK::Jpeg2000Imf8k, 7680, 0, true, k8k},
        {CK::Jpeg2000Broadcast, 3840, 2160, true, ""},
        {CK::Jpeg2000Broadcast, 3841, 2160, true, kBcp},
        {CK::Jpeg2000Broadcast, 3840, 2161, true, kBcp},
        {CK::Jpeg2000Broadcast, 0, 0, true, kBcp},
        {CK::Jpeg2000Ht, 7680, 4320, true, ""},
        {CK::Jpeg2000Ht, 1920, 1080, false, kHt},
        {CK::Jpeg2000, 99999, 99999, false, ""},
        {CK::ProRes, 0, 0, false, ""},
    };
    // One shared location, so each finding's path can be checked against it.
    diagnostics::Location location;
    location.path = "here";
    for (const auto& c : cases) {
        std::vector<diagnostics::ValidationIssue> findings;
        // validate_j2k_profile is called directly here, without a descriptor, so the sizes are
        // passed as given.
        validate_j2k_profile(codec(c.codec), c.width, c.height, c.ht_allowed, location, findings);
        for (const auto& f : findings) EXPECT_TRUE(catalogued(f.code)) << f.code;
        const std::string where =
            fmt::format("{} {}x{}", to_string(codec(c.codec)), c.width, c.height);
        // Plain Jpeg2000 at 99999x99999 and ProRes both fall here, because neither has a profile
        // row.
        if (c.code.empty()) {
            EXPECT_THAT(findings, IsEmpty()) << where;
            continue;
        }
        // A failing case must produce exactly one Encoding finding, located at the passed
        // location.
        ASSERT_EQ(findings.size(), 1u) << where;
        EXPECT_EQ(findings[0].code, c.code) << where;
        EXPECT_EQ(findings[0].category, diagnostics::Category::Encoding);
        EXPECT_EQ(findings[0].location.path, "here");
    }
    // These four calls append to one vector, showing that findings accumulate in call order, with
    // full messages including the en-dash ranges.
    std::vector<diagnostics::ValidationIssue> findings;
    validate_j2k_profile(codec(CK::Jpeg2000Imf4k), 2048, 1080, true, location, findings);
    validate_j2k_profile(codec(CK::Jpeg2000Broadcast), 4096, 2160, true, location, findings);
    validate_j2k_profile(codec(CK::Jpeg2000Ht), 1920, 1080, false, location, findings);
    // 4096 is one below the 8K minimum width of 4097, so this fails.
    validate_j2k_profile(codec(CK::Jpeg2000Imf8k), 4096, 2160, true, location, findings);
    EXPECT_THAT(code_and_message(findings),
                ElementsAre("ST2067-21:2023:6.2.5/J2K-4K-Resolution | JPEG 2000 IMF 4K Profile "
                            "does not support image resolution (2048/1080); width must be "
                            "2049\u20134096, height 1\u20133112",
                            "ST2067-21:2023:6.2.5/J2K-BCP-Resolution | JPEG 2000 Broadcast "
                            "Contribution Profile does not support image resolution (4096/2160); "
                            "width must be 1\u20133840, height 1\u20132160",
                            "ST2067-21:2023:6.2.5/J2K-HT-Not-Allowed | JPEG 2000 HT (ISO "
                            "15444-15) is not permitted by App2E 2020. HT-J2K was introduced in ST "
                            "2067-21:2021.",
                            "ST2067-21:2023:6.2.5/J2K-8K-Resolution | JPEG 2000 IMF 8K Profile "
                            "does not support image resolution (4096/2160); width must be "
                            "4097–8192, height 1–6224"));
}

// HT coding passes when allowed. When refused, it draws only the HT finding, since HT gets no
// resolution check.
TEST(App2eImageDescriptors, HtCodingOnlyRefusedWhenNotAllowed) {
    auto d = compliant_cdci();
    d.picture_compression = codec(CK::Jpeg2000Ht);
    // Setting the HT bit in Rsiz together with extended capabilities keeps the sub-descriptor rule
    // satisfied, so it adds no finding.
    d.sub_descriptors->jpeg2000_sub_descriptor->rsiz = 0x4000;
    d.sub_descriptors->jpeg2000_sub_descriptor->j2k_extended_capabilities =
        cpl::J2KExtendedCapabilities{0x20000};
    // With HT allowed, nothing is reported.
    EXPECT_THAT(check_one(d, true), IsEmpty());
    EXPECT_THAT(finding_codes(check(cpl_with({entry(1, d)}), false)),
                ElementsAre("ST2067-21:2023:6.2.5/J2K-HT-Not-Allowed"));
}

// A COLOR.7 (BT.2020, PQ, BT.2020 NCL) descriptor draws only the PQ Info. Two entries give two
// findings at distinct paths.
TEST(App2eImageDescriptors, PqWithoutLightLevelsIsInfoForEachDescriptor) {
    auto d = compliant_cdci();
    d.color_primaries = primaries(PK::Bt2020);
    d.transfer_characteristic = transfer(TK::PqSt2084);
    d.coding_equations = equations(EK::Bt2020Ncl);
    // The CPL from cpl_with has ExtensionProperties but no light levels, as the later assignments
    // rely on.
    auto cpl = cpl_with({entry(1, d), entry(2, d)});
    auto findings = check(cpl);
    ASSERT_EQ(findings.size(), 2u);
    for (const auto& f : findings) {
        EXPECT_EQ(f.severity, diagnostics::IssueSeverity::Info);
        EXPECT_EQ(f.code, "ST2067-21:2023:7.5/MaxCLLMaxFALL");
        EXPECT_EQ(f.suggestion, "Consider adding MaxCLL and MaxFALL to ExtensionProperties");
    }
    EXPECT_NE(findings[0].location.path, findings[1].location.path);

    // MaxCLL alone is not enough: both values are required to silence the Info.
    cpl.extension_properties->max_cll = 1000;
    EXPECT_EQ(check(cpl).size(), 2u);  // MaxFALL still missing
    cpl.extension_properties->max_fall = 400;
    EXPECT_THAT(check(cpl), IsEmpty());
    // Without ExtensionProperties at all, both descriptors are reported again.
    cpl.extension_properties.reset();
    EXPECT_EQ(check(cpl).size(), 2u);
}

// Covers a missing sub-descriptor list, a list without a JPEG 2000 entry, an empty JPEG 2000
// entry, and an Rsiz without the HT bit.
TEST(App2eImageDescriptors, Jpeg2000SubDescriptorAndItsFields) {
    auto missing = compliant_rgba();
    missing.sub_descriptors.reset();
    auto findings = check(cpl_with({entry(1, missing)}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, diagnostics::IssueSeverity::Warning);
    EXPECT_EQ(findings[0].category, diagnostics::Category::Encoding);
    EXPECT_EQ(findings[0].code, "ST2067-21:2023:6.5.2/JPEG2000SubDescriptor");
    EXPECT_EQ(findings[0].message,
              "JPEG2000SubDescriptor is missing; Table 14 requires this descriptor for JPEG 2000 "
              "picture essence");
    EXPECT_EQ(findings[0].suggestion,
              "Include JPEG2000SubDescriptor metadata in CPL/mapping when available");

    // A list holding only a PHDR metadata track counts as missing the JPEG 2000 sub-descriptor and
    // gives the same Warning.
    auto only_phdr = compliant_rgba();
    only_phdr.sub_descriptors->jpeg2000_sub_descriptor.reset();
    only_phdr.sub_descriptors->phdr_metadata_track_sub_descriptor =
        cpl::PHDRMetadataTrackSubDescriptor{};
    EXPECT_THAT(finding_codes(check(cpl_with({entry(1, only_phdr)}))),
                ElementsAre("ST2067-21:2023:6.5.2/JPEG2000SubDescriptor"));

    // An empty sub-descriptor lacks both required fields. Its Rsiz has the HT bit, so the
    // extended-capabilities finding is added too.
    auto empty = compliant_rgba();
    empty.sub_descriptors->jpeg2000_sub_descriptor = cpl::JPEG2000SubDescriptor{};
    // Only the HT bit matters to the rule. The other bit set here changes nothing.
    empty.sub_descriptors->jpeg2000_sub_descriptor->rsiz = 0x4000 | 0x0400;
    EXPECT_THAT(check_one(empty),
                ElementsAre("ST2067-21:2023:6.5.2/CodingStyle | CodingStyleDefault (Coding Style) "
                            "shall be present (Table 14)",
                            "ST2067-21:2023:6.5.2/J2CLayout | J2CLayout shall be present (Table "
                            "14, \u00a76.5.2)",
                            "ST2067-21:2023:6.5.2/J2KExtendedCapabilities | "
                            "J2KExtendedCapabilities shall be present when ISO/IEC 15444-15 coding "
                            "is used (Table 14)"));

    // The compliant sub-descriptor with an Rsiz lacking the HT bit needs no extended capabilities,
    // so nothing is reported.
    auto not_ht = compliant_rgba();
    not_ht.sub_descriptors->jpeg2000_sub_descriptor->rsiz = 0x0400;
    EXPECT_THAT(check_one(not_ht), IsEmpty());
}

}  // namespace
}  // namespace pelvane::constraints
