// UL normalisation and the four UL-coded picture enumerations.
#include "core/types/ul.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelvane::types {
namespace {

// Inputs vary the prefix, case, dots, surrounding white space, version byte (0d or 01) and a '+'
// high digit. All normalise to the same 16 bytes, with byte 8 zeroed.
TEST(UlTest, NormalisationAcceptsEquivalentSpellings) {
    const UlBytes expected = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x00,
                              0x04, 0x01, 0x02, 0x02, 0x03, 0x01, 0x01, 0x00};
    const std::string_view inputs[] = {
        "urn:smpte:ul:060e2b34.0401010d.04010202.03010100",
        "060e2b34.0401010d.04010202.03010100",
        "060E2B340401010D0401020203010100",
        " \t060e2b34.04010101.04010202.03010100\n",
        "urn:smpte:ul: 060e2b34.0401010d.04010202.03010100 ",
        "06.0E.2B.34.04.01.01.0D.04.01.02.02.03.01.01.00",
        "+6.0E.2B.34.04.01.01.0D.04.01.02.02.03.01.01.00",
    };
    // Each input is streamed into the failure message so the failing spelling is named.
    for (auto input : inputs) {
        auto ul = parse_and_normalize_ul(input);
        ASSERT_TRUE(ul.has_value()) << input;
        EXPECT_EQ(*ul, expected) << input;
    }
}

// Rejected in turn: white space before the prefix (prefix kept, 'u' not hex), an upper-case
// prefix, 31 and 33 digits, a non-hex letter, a non-ASCII character, spaces as group separators,
// '+' as a low digit, a '+' pair, and the empty text.
TEST(UlTest, NormalisationRejectsMalformedTexts) {
    const std::string_view inputs[] = {
        " urn:smpte:ul:060e2b34.0401010d.04010202.03010100",
        "URN:SMPTE:UL:060e2b34.0401010d.04010202.03010100",
        "060e2b34.0401010d.04010202.0301010",
        "060e2b34.0401010d.04010202.030101000",
        "060e2b34.0401010d.04010202.0301010g",
        "060e2b34.0401010d.04010202.030101\u00e9",
        "060e2b34 0401010d 04010202 03010100",
        "6+0e2b34.0401010d.04010202.03010100",
        "++0e2b34.0401010d.04010202.03010100",
        "",
    };
    for (auto input : inputs) EXPECT_FALSE(parse_and_normalize_ul(input).has_value()) << input;
}

// One label per codec kind except Jpeg2000Imf8k and Av1. There are also three Unknown routes: a
// wrong group in bytes 9 to 12, an unlisted key, and unparsable text.
TEST(UlTest, VideoCodecLookup) {
    using K = VideoCodec::Kind;
    struct Case {
        std::string_view text;
        K kind;
    };
    const Case cases[] = {
        {"urn:smpte:ul:060e2b34.0401010d.04010202.03010100", K::Jpeg2000},
        {"urn:smpte:ul:060e2b34.04010107.04010202.03010203", K::Jpeg2000Imf2k},
        {"urn:smpte:ul:060e2b34.04010109.04010202.0301061a", K::Jpeg2000Imf4k},
        {"urn:smpte:ul:060e2b34.04010109.04010202.03010117", K::Jpeg2000Broadcast},
        {"urn:smpte:ul:060e2b34.0401010d.04010202.03010801", K::Jpeg2000Ht},
        {"urn:smpte:ul:060e2b34.0401010d.04010202.03050000", K::Vc5},
        {"urn:smpte:ul:060e2b34.04010103.04010202.01020101", K::Mpeg2},
        {"urn:smpte:ul:060e2b34.0401010a.04010202.0102010b", K::H264},
        {"urn:smpte:ul:060e2b34.0401010d.04010202.01020110", K::H265},
        {"urn:smpte:ul:060e2b34.0401010d.04010202.03060306", K::ProRes},
        // Right last four bytes but bytes 9 to 12 not the picture coding group.
        {"urn:smpte:ul:060e2b34.0401010d.04010203.03010100", K::Unknown},
        // Right group, key not in the table.
        {"urn:smpte:ul:060e2b34.0401010d.04010202.03010104", K::Unknown},
        {"not a label", K::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(VideoCodec::from_ul(c.text).kind, c.kind) << c.text;
    // Unknown keeps the caller's text untrimmed, spaces included.
    EXPECT_EQ(VideoCodec::from_ul("  x ").text, "  x ");
    // The prefix is looked for before trimming: white space in front of it spoils the label.
    EXPECT_EQ(VideoCodec::from_ul(" urn:smpte:ul:060e2b34.0401010d.04010202.03010100"),
              (VideoCodec{VideoCodec::Kind::Unknown,
                          " urn:smpte:ul:060e2b34.0401010d.04010202.03010100"}));
    // A recognised codec leaves text empty. The defaulted operator== also compares text, so two
    // values of the same known kind stay equal.
    EXPECT_EQ(VideoCodec::from_ul("060e2b34.0401010d.04010202.03010100").text, "");
}

// A family matches on byte 15 with any byte 16 from 00 to 3B, whether or not the table lists that
// key.
TEST(UlTest, JpegImfProfileFamiliesCoverEveryLevel) {
    using K = VideoCodec::Kind;
    struct Case {
        std::string_view text;
        K kind;
    };
    const Case cases[] = {
        // Each family's node, first level and last level.
        {"060e2b34.0401010d.04010202.03010200", K::Jpeg2000Imf2k},
        {"060e2b34.0401010d.04010202.03010201", K::Jpeg2000Imf2k},
        {"060e2b34.0401010d.04010202.0301023b", K::Jpeg2000Imf2k},
        {"060e2b34.0401010d.04010202.03010501", K::Jpeg2000Imf2k},
        {"060e2b34.0401010d.04010202.0301053b", K::Jpeg2000Imf2k},
        {"060e2b34.0401010d.04010202.03010300", K::Jpeg2000Imf4k},
        {"060e2b34.0401010d.04010202.03010301", K::Jpeg2000Imf4k},
        {"060e2b34.0401010d.04010202.0301033b", K::Jpeg2000Imf4k},
        {"060e2b34.0401010d.04010202.03010601", K::Jpeg2000Imf4k},
        {"060e2b34.0401010d.04010202.0301063b", K::Jpeg2000Imf4k},
        {"060e2b34.0401010d.04010202.03010400", K::Jpeg2000Imf8k},
        {"060e2b34.0401010d.04010202.03010401", K::Jpeg2000Imf8k},
        {"060e2b34.0401010d.04010202.0301043b", K::Jpeg2000Imf8k},
        {"060e2b34.0401010d.04010202.03010701", K::Jpeg2000Imf8k},
        {"060e2b34.0401010d.04010202.03010714", K::Jpeg2000Imf8k},
        {"060e2b34.0401010d.04010202.0301073b", K::Jpeg2000Imf8k},
        // Past the last level, and families the profiles do not define.
        {"060e2b34.0401010d.04010202.0301023c", K::Unknown},
        {"060e2b34.0401010d.04010202.0301073c", K::Unknown},
        {"060e2b34.0401010d.04010202.03010801", K::Jpeg2000Ht},
        {"060e2b34.0401010d.04010202.03010901", K::Unknown},
        // A family byte under another coding (bytes 13 and 14 not 03.01).
        {"060e2b34.0401010d.04010202.03020201", K::Unknown},
        // The generic label and the broadcast rows stay as they were.
        {"060e2b34.0401010d.04010202.03010100", K::Jpeg2000},
        {"060e2b34.0401010d.04010202.03010111", K::Jpeg2000Broadcast},
        // Digital cinema profiles are no IMF coding.
        {"060e2b34.0401010d.04010202.03010101", K::Unknown},
        {"060e2b34.0401010d.04010202.03010103", K::Unknown},
        {"060e2b34.0401010d.04010202.03010104", K::Unknown},
        {"060e2b34.0401010d.04010202.0301017f", K::Unknown},
    };
    // The text goes into the message because several cases share one kind.
    for (const auto& c : cases) EXPECT_EQ(VideoCodec::from_ul(c.text).kind, c.kind) << c.text;
}

// Each Unknown case changes one of the 16 compared bytes: the label pair (01.01, 03.05), byte 16
// (01), byte 13 (03 read as a transfer label) or byte 4 (35 instead of 34).
TEST(UlTest, ColourLabelsCompareAllSixteenBytes) {
    // The register's Linear is 01.06; 01.01 (ITU-R BT.470) is not one of ours.
    EXPECT_EQ(
        TransferCharacteristic::from_ul("06.0E.2B.34.04.01.01.0D.04.01.01.01.01.06.00.00").kind,
        TransferCharacteristic::Kind::Linear);
    EXPECT_EQ(
        TransferCharacteristic::from_ul("06.0E.2B.34.04.01.01.0D.04.01.01.01.01.01.00.00").kind,
        TransferCharacteristic::Kind::Unknown);
    // The register's P3DCI is 03.0A; 03.05 (SMPTE DCDM) is not one of ours.
    EXPECT_EQ(ColorPrimaries::from_ul("06.0E.2B.34.04.01.01.0D.04.01.01.01.03.0A.00.00").kind,
              ColorPrimaries::Kind::DciP3);
    EXPECT_EQ(ColorPrimaries::from_ul("06.0E.2B.34.04.01.01.0D.04.01.01.01.03.05.00.00").kind,
              ColorPrimaries::Kind::Unknown);
    // Version byte 06 is zeroed during normalisation, so this still matches the colour prefix.
    EXPECT_EQ(TransferCharacteristic::from_ul("060e2b34.04010106.04010101.010a0000").kind,
              TransferCharacteristic::Kind::PqSt2084);
    // Only byte 16 differs; the trailing-zero check rejects it.
    EXPECT_EQ(TransferCharacteristic::from_ul("060e2b34.04010106.04010101.010a0001").kind,
              TransferCharacteristic::Kind::Unknown);
    EXPECT_EQ(ColorPrimaries::from_ul("06.0E.2B.34.04.01.01.0D.04.01.01.01.03.01.00.00").kind,
              ColorPrimaries::Kind::Bt601_525);
    EXPECT_EQ(ColorPrimaries::from_ul("06.0E.2B.34.04.01.01.0D.04.01.01.01.03.02.00.00").kind,
              ColorPrimaries::Kind::Bt601_625);
    EXPECT_EQ(ColorPrimaries::from_ul("06.0E.2B.34.04.01.01.0D.04.01.01.01.03.06.00.00").kind,
              ColorPrimaries::Kind::P3D65);
    // A primaries label is no transfer characteristic.
    EXPECT_EQ(
        TransferCharacteristic::from_ul("06.0E.2B.34.04.01.01.0D.04.01.01.01.03.03.00.00").kind,
        TransferCharacteristic::Kind::Unknown);
    EXPECT_EQ(CodingEquations::from_ul("urn:smpte:ul:060e2b34.0401010d.04010101.02060000").kind,
              CodingEquations::Kind::Bt2020Ncl);
    // Byte 4 is 35, outside the shared colour prefix.
    EXPECT_EQ(CodingEquations::from_ul("urn:smpte:ul:060e2b35.0401010d.04010101.02060000").kind,
              CodingEquations::Kind::Unknown);
}

// Covers both output forms for known and Unknown values. Text gives the name or "Unknown(text)",
// and JSON gives a bare string or an object keyed "Unknown".
TEST(UlTest, TextAndJsonForms) {
    const VideoCodec j2k{VideoCodec::Kind::Jpeg2000Imf4k, {}};
    const VideoCodec unknown{VideoCodec::Kind::Unknown, "urn:x"};
    EXPECT_EQ(to_string(j2k), "JPEG 2000 IMF 4K");
    // fmt::format goes through the formatter specialisation in ul.hpp, which forwards to
    // to_string.
    EXPECT_EQ(fmt::format("{}", unknown), "Unknown(urn:x)");
    // The ordered_json conversion uses the to_json template from ul.hpp, found by
    // argument-dependent lookup.
    EXPECT_EQ(nlohmann::ordered_json(j2k).dump(), R"("Jpeg2000Imf4k")");
    EXPECT_EQ(nlohmann::ordered_json(unknown).dump(), R"({"Unknown":"urn:x"})");
    const VideoCodec j2k_8k{VideoCodec::Kind::Jpeg2000Imf8k, {}};
    EXPECT_EQ(to_string(j2k_8k), "JPEG 2000 IMF 8K");
    EXPECT_EQ(nlohmann::ordered_json(j2k_8k).dump(), R"("Jpeg2000Imf8k")");
    EXPECT_EQ(to_string(VideoCodec{VideoCodec::Kind::Jpeg2000Broadcast, {}}),
              "JPEG 2000 Broadcast");
    EXPECT_EQ(to_string(TransferCharacteristic{TransferCharacteristic::Kind::PqSt2084, {}}),
              "SMPTE ST 2084 (PQ)");
    EXPECT_EQ(nlohmann::ordered_json(ColorPrimaries{ColorPrimaries::Kind::Bt601_625, {}}).dump(),
              R"("Bt601_625")");
    EXPECT_EQ(to_string(ColorPrimaries{ColorPrimaries::Kind::DciP3, {}}), "DCI P3");
    EXPECT_EQ(to_string(CodingEquations{CodingEquations::Kind::Bt2020Ncl, {}}), "BT.2020 NCL");
    EXPECT_EQ(to_string(CodingEquations{CodingEquations::Kind::Unknown, "q"}), "Unknown(q)");
}

// Counts are indexed by enum ordinal. Jpeg2000 has 1 row, Jpeg2000Imf2k 18 (12 in family 02, 6 in
// 05) and Jpeg2000Imf4k 31 (23 in 03, 8 in 06). Jpeg2000Imf8k has 0 because its labels come only
// from the family lookup, and Av1 and Unknown have 0.
TEST(UlTest, VideoCodecTableCountsPerValue) {
    // Row counts per codec as published; a lost or duplicated row changes a count.
    std::array<int, 13> counts{};
    // Size 13 covers all enumerators including Unknown, so a new enumerator needs both arrays
    // widened.
    for (const auto& row : VIDEO_CODEC_TABLE) ++counts[static_cast<std::size_t>(row.value)];
    const std::array<int, 13> expected = {1, 18, 31, 0, 7, 2, 1, 3, 2, 1, 7, 0, 0};
    EXPECT_EQ(counts, expected);
}

}  // namespace
}  // namespace pelvane::types
