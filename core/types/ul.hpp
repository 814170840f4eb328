// SMPTE UL texts and the picture enumerations looked up from them (codec, primaries, transfer,
// coding equations); an unrecognised label keeps its text as Unknown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

namespace pelvane::types {

using UlBytes = std::array<std::uint8_t, 16>;

// Strips "urn:smpte:ul:", trims, drops dots, reads 16 hex bytes and zeroes the version byte
// (byte 8). Any malformed text gives no value.
std::optional<UlBytes> parse_and_normalize_ul(std::string_view text);

struct VideoCodec {
    enum class Kind : std::uint8_t {
        Jpeg2000,
        Jpeg2000Imf2k,
        Jpeg2000Imf4k,
        Jpeg2000Imf8k,
        Jpeg2000Broadcast,
        Jpeg2000Ht,
        Vc5,
        Mpeg2,
        H264,
        H265,
        ProRes,
        Av1,
        Unknown,
    };
    Kind kind = Kind::Unknown;
    std::string text;  // the text given to from_ul, for Unknown only

    static VideoCodec from_ul(std::string_view text);
    friend bool operator==(const VideoCodec&, const VideoCodec&) = default;
};

struct ColorPrimaries {
    enum class Kind : std::uint8_t { Bt601_625, Bt601_525, Bt709, Bt2020, DciP3, P3D65, Unknown };
    Kind kind = Kind::Unknown;
    std::string text;

    static ColorPrimaries from_ul(std::string_view text);
    friend bool operator==(const ColorPrimaries&, const ColorPrimaries&) = default;
};

struct TransferCharacteristic {
    enum class Kind : std::uint8_t {
        Linear,
        Bt709,
        Smpte240M,
        XvYcc709,
        Bt2020,
        PqSt2084,
        Hlg,
        Unknown,
    };
    Kind kind = Kind::Unknown;
    std::string text;

    static TransferCharacteristic from_ul(std::string_view text);
    friend bool operator==(const TransferCharacteristic&, const TransferCharacteristic&) = default;
};

struct CodingEquations {
    enum class Kind : std::uint8_t { Bt601, Bt709, Bt2020Ncl, Unknown };
    Kind kind = Kind::Unknown;
    std::string text;

    static CodingEquations from_ul(std::string_view text);
    friend bool operator==(const CodingEquations&, const CodingEquations&) = default;
};

// Picture coding labels keyed by UL bytes 13 to 16 (bytes 9 to 12 must be 04.01.02.02). The
// JPEG 2000 IMF profile families below cover the 2K, 4K and 8K rows of this table and the
// register's other levels; the table keeps the labels that no family covers.
struct VideoCodecRow {
    std::array<std::uint8_t, 4> key;
    VideoCodec::Kind value;
};

inline constexpr std::array<VideoCodecRow, 73> VIDEO_CODEC_TABLE = [] {
    using K = VideoCodec::Kind;
    return std::array<VideoCodecRow, 73>{{
        {{0x03, 0x01, 0x01, 0x00}, K::Jpeg2000},
        {{0x03, 0x01, 0x02, 0x03}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x05}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x07}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x09}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x0A}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x0C}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x0D}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x0E}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x10}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x11}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x12}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x02, 0x13}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x05, 0x02}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x05, 0x04}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x05, 0x06}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x05, 0x08}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x05, 0x0B}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x05, 0x0F}, K::Jpeg2000Imf2k},
        {{0x03, 0x01, 0x03, 0x03}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x05}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x07}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x09}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x0A}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x0C}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x0D}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x0E}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x10}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x11}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x12}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x13}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x15}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x16}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x17}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x18}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x19}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x1B}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x1C}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x1D}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x1E}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x1F}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x03, 0x20}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x06, 0x02}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x06, 0x04}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x06, 0x06}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x06, 0x08}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x06, 0x0B}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x06, 0x0F}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x06, 0x14}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x06, 0x1A}, K::Jpeg2000Imf4k},
        {{0x03, 0x01, 0x01, 0x11}, K::Jpeg2000Broadcast},
        {{0x03, 0x01, 0x01, 0x12}, K::Jpeg2000Broadcast},
        {{0x03, 0x01, 0x01, 0x13}, K::Jpeg2000Broadcast},
        {{0x03, 0x01, 0x01, 0x14}, K::Jpeg2000Broadcast},
        {{0x03, 0x01, 0x01, 0x15}, K::Jpeg2000Broadcast},
        {{0x03, 0x01, 0x01, 0x16}, K::Jpeg2000Broadcast},
        {{0x03, 0x01, 0x01, 0x17}, K::Jpeg2000Broadcast},
        {{0x03, 0x01, 0x08, 0x00}, K::Jpeg2000Ht},
        {{0x03, 0x01, 0x08, 0x01}, K::Jpeg2000Ht},
        {{0x03, 0x05, 0x00, 0x00}, K::Vc5},
        {{0x01, 0x02, 0x01, 0x01}, K::Mpeg2},
        {{0x01, 0x02, 0x01, 0x02}, K::Mpeg2},
        {{0x03, 0x02, 0x00, 0x00}, K::Mpeg2},
        {{0x01, 0x02, 0x01, 0x0A}, K::H264},
        {{0x01, 0x02, 0x01, 0x0B}, K::H264},
        {{0x01, 0x02, 0x01, 0x10}, K::H265},
        {{0x03, 0x06, 0x03, 0x00}, K::ProRes},
        {{0x03, 0x06, 0x03, 0x01}, K::ProRes},
        {{0x03, 0x06, 0x03, 0x02}, K::ProRes},
        {{0x03, 0x06, 0x03, 0x03}, K::ProRes},
        {{0x03, 0x06, 0x03, 0x04}, K::ProRes},
        {{0x03, 0x06, 0x03, 0x05}, K::ProRes},
        {{0x03, 0x06, 0x03, 0x06}, K::ProRes},
    }};
}();

// A JPEG 2000 IMF profile family: bytes 13 and 14 are 03.01, byte 15 names the family, and byte
// 16 is the family's node (00) or one of its main levels and sublevels (01 to 3B).
struct Jpeg2000ImfFamily {
    std::uint8_t byte15;
    VideoCodec::Kind value;
};

inline constexpr std::uint8_t JPEG2000_IMF_LAST_LEVEL = 0x3B;

inline constexpr std::array<Jpeg2000ImfFamily, 6> JPEG2000_IMF_FAMILIES = {{
    {0x02, VideoCodec::Kind::Jpeg2000Imf2k},  // 2K single-tile lossy
    {0x03, VideoCodec::Kind::Jpeg2000Imf4k},  // 4K single/multi-tile lossy
    {0x04, VideoCodec::Kind::Jpeg2000Imf8k},  // 8K single/multi-tile lossy
    {0x05, VideoCodec::Kind::Jpeg2000Imf2k},  // 2K single/multi-tile reversible
    {0x06, VideoCodec::Kind::Jpeg2000Imf4k},  // 4K single/multi-tile reversible
    {0x07, VideoCodec::Kind::Jpeg2000Imf8k},  // 8K single/multi-tile reversible
}};

// Text forms: "JPEG 2000", "BT.709", "SMPTE ST 2084 (PQ)", ...; Unknown as "Unknown(text)".
std::string to_string(const VideoCodec& value);
std::string to_string(const ColorPrimaries& value);
std::string to_string(const TransferCharacteristic& value);
std::string to_string(const CodingEquations& value);

// JSON names of the known values ("Jpeg2000", "Bt601_625", ...); "Unknown" for Unknown.
std::string_view json_name(VideoCodec::Kind kind);
std::string_view json_name(ColorPrimaries::Kind kind);
std::string_view json_name(TransferCharacteristic::Kind kind);
std::string_view json_name(CodingEquations::Kind kind);

template <typename T>
concept UlCodedValue = std::same_as<T, VideoCodec> || std::same_as<T, ColorPrimaries> ||
    std::same_as<T, TransferCharacteristic> || std::same_as<T, CodingEquations>;

// JSON: the value's name, or {"Unknown": text}.
template <typename BasicJsonType, UlCodedValue T>
void to_json(BasicJsonType& json, const T& value) {
    if (value.kind != T::Kind::Unknown) {
        json = std::string(json_name(value.kind));
        return;
    }
    json = BasicJsonType::object();
    json["Unknown"] = value.text;
}

}  // namespace pelvane::types

template <pelvane::types::UlCodedValue T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
    auto format(const T& value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(pelvane::types::to_string(value), ctx);
    }
};
