// UL normalisation and the label tables of the picture enumerations.
#include "core/types/ul.hpp"

#include <algorithm>
#include <span>

#include "core/types/text.hpp"

namespace pelvane::types {
namespace {

// Matched case-sensitively and only at the very start of the text, before trimming. So "
// urn:smpte:ul:..." or "URN:SMPTE:UL:..." keeps its prefix and then fails on the non-hex letters.
constexpr std::string_view kUlPrefix = "urn:smpte:ul:";

// Compile-time pairwise check of the codec table. from_ul returns the first row whose key matches,
// so a duplicated key would leave the later row unreachable.
constexpr bool keys_distinct() {
    for (std::size_t i = 0; i < VIDEO_CODEC_TABLE.size(); ++i) {
        for (std::size_t j = i + 1; j < VIDEO_CODEC_TABLE.size(); ++j) {
            if (VIDEO_CODEC_TABLE[i].key == VIDEO_CODEC_TABLE[j].key) return false;
        }
    }
    return true;
}
static_assert(keys_distinct());

std::optional<VideoCodec::Kind> jpeg2000_imf_family(std::span<const std::uint8_t, 4> key) {
    if (key[0] != 0x03 || key[1] != 0x01 || key[3] > JPEG2000_IMF_LAST_LEVEL) return std::nullopt;
    for (const auto& family : JPEG2000_IMF_FAMILIES) {
        if (family.byte15 == key[2]) return family.value;
    }
    return std::nullopt;
}

// Every table row inside a family names the family's value, so the family lookup never
// contradicts the table.
constexpr bool families_agree_with_table() {
    for (const auto& row : VIDEO_CODEC_TABLE) {
        // Rows outside 03.01 can never be reached by a family, so only those rows are checked.
        if (row.key[0] != 0x03 || row.key[1] != 0x01) continue;
        for (const auto& family : JPEG2000_IMF_FAMILIES) {
            if (family.byte15 == row.key[2] && family.value != row.value) return false;
        }
    }
    return true;
}
// A table row edited to name a value other than its family's stops the build, because the family
// lookup runs first and would override the row.
static_assert(families_agree_with_table());

// Accepts ASCII hex digits only; any other char, including each byte of a multi-byte UTF-8
// sequence, gives -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes 1 to 12 shared by the colour labels (byte 8, the version, already zeroed).
constexpr std::array<std::uint8_t, 12> kColorLabelPrefix = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01,
                                                            0x01, 0x00, 0x04, 0x01, 0x01, 0x01};
// Compared with UL bytes 9 to 12 (indices 8 to 11) before any codec key is looked up.
constexpr std::array<std::uint8_t, 4> kPictureCodingGroup = {0x04, 0x01, 0x02, 0x02};

// byte13 and byte14 are UL bytes 13 and 14, that is indices 12 and 13 of UlBytes.
template <typename Kind>
struct ColorLabel {
    std::uint8_t byte13;
    std::uint8_t byte14;
    Kind kind;
};

using TK = TransferCharacteristic::Kind;
// The byte pairs are distinct, so row order does not change lookup results.
constexpr std::array<ColorLabel<TK>, 7> kTransferLabels = {{
    {0x01, 0x06, TK::Linear},
    {0x01, 0x02, TK::Bt709},
    {0x01, 0x03, TK::Smpte240M},
    {0x01, 0x08, TK::XvYcc709},
    {0x01, 0x09, TK::Bt2020},
    {0x01, 0x0A, TK::PqSt2084},
    {0x01, 0x0B, TK::Hlg},
}};

using EK = CodingEquations::Kind;
constexpr std::array<ColorLabel<EK>, 3> kCodingLabels = {{
    {0x02, 0x01, EK::Bt601},
    {0x02, 0x02, EK::Bt709},
    {0x02, 0x06, EK::Bt2020Ncl},
}};

using PK = ColorPrimaries::Kind;
constexpr std::array<ColorLabel<PK>, 6> kPrimariesLabels = {{
    {0x03, 0x01, PK::Bt601_525},
    {0x03, 0x02, PK::Bt601_625},
    {0x03, 0x03, PK::Bt709},
    {0x03, 0x04, PK::Bt2020},
    {0x03, 0x0A, PK::DciP3},
    {0x03, 0x06, PK::P3D65},
}};

// A label matches only if all 16 bytes agree: the 12-byte prefix (whose version byte normalisation
// has zeroed), the two label bytes, and two trailing zero bytes. For example
// 060e2b34.04010106.04010101.010a0000 has its version 06 zeroed and gives PqSt2084, while the same
// label ending 0001 stays Unknown.
template <typename T, std::size_t N>
T lookup_color_label(std::string_view text,
                     const std::array<ColorLabel<typename T::Kind>, N>& labels) {
    const auto ul = parse_and_normalize_ul(text);
    if (ul && std::equal(kColorLabelPrefix.begin(), kColorLabelPrefix.end(), ul->begin()) &&
        (*ul)[14] == 0 && (*ul)[15] == 0) {
        for (const auto& label : labels) {
            if ((*ul)[12] == label.byte13 && (*ul)[13] == label.byte14) return T{label.kind, {}};
        }
    }
    // Unknown keeps the text exactly as given, untrimmed and with any prefix, not the normalised
    // bytes.
    return T{T::Kind::Unknown, std::string(text)};
}

struct Names {
    std::string_view text_form;
    std::string_view json_name;
};

// text_form and json_form index these arrays by the enum's ordinal, so row i must describe
// enumerator i; reordering either side silently mislabels values. The last enumerator, Unknown,
// has no row.
constexpr std::array<Names, 12> kVideoCodecNames = {{
    {"JPEG 2000", "Jpeg2000"},
    {"JPEG 2000 IMF 2K", "Jpeg2000Imf2k"},
    {"JPEG 2000 IMF 4K", "Jpeg2000Imf4k"},
    {"JPEG 2000 IMF 8K", "Jpeg2000Imf8k"},
    {"JPEG 2000 Broadcast", "Jpeg2000Broadcast"},
    {"JPEG 2000 HT", "Jpeg2000Ht"},
    {"VC-5", "Vc5"},
    {"MPEG-2", "Mpeg2"},
    {"H.264/AVC", "H264"},
    {"H.265/HEVC", "H265"},
    {"ProRes", "ProRes"},
    {"AV1", "Av1"},
}};

constexpr std::array<Names, 6> kPrimariesNames = {{
    {"BT.601-625", "Bt601_625"},
    {"BT.601-525", "Bt601_525"},
    {"BT.709", "Bt709"},
    {"BT.2020", "Bt2020"},
    {"DCI P3", "DciP3"},
    {"P3 D65", "P3D65"},
}};

constexpr std::array<Names, 7> kTransferNames = {{
    {"Linear", "Linear"},
    {"BT.709", "Bt709"},
    {"SMPTE 240M", "Smpte240M"},
    {"xvYCC 709", "XvYcc709"},
    {"BT.2020", "Bt2020"},
    {"SMPTE ST 2084 (PQ)", "PqSt2084"},
    {"HLG", "Hlg"},
}};

constexpr std::array<Names, 3> kCodingNames = {{
    {"BT.601", "Bt601"},
    {"BT.709", "Bt709"},
    {"BT.2020 NCL", "Bt2020Ncl"},
}};

// Example: Unknown with text "q" gives "Unknown(q)"; known kinds ignore text.
template <typename T, std::size_t N>
std::string text_form(const T& value, const std::array<Names, N>& names) {
    if (value.kind == T::Kind::Unknown) return "Unknown(" + value.text + ")";
    return std::string(names[static_cast<std::size_t>(value.kind)].text_form);
}

// Unknown is handled before indexing because its ordinal equals N, one past the array's end.
template <typename Kind, std::size_t N>
std::string_view json_form(Kind kind, const std::array<Names, N>& names) {
    if (kind == Kind::Unknown) return "Unknown";
    return names[static_cast<std::size_t>(kind)].json_name;
}

}  // namespace

// The prefix is removed before trimming, so only white space after it is tolerated. Trimming also
// strips white space around an unprefixed label.
std::optional<UlBytes> parse_and_normalize_ul(std::string_view text) {
    if (text.starts_with(kUlPrefix)) text.remove_prefix(kUlPrefix.size());
    text = trim(text);
    std::string digits;
    digits.reserve(32);
    // Dots are dropped wherever and however often they occur. '+' passes here and is checked per
    // position below. Any other character, including an inner space, rejects the whole text.
    for (char c : text) {
        if (c == '.') continue;
        if (c != '+' && hex_value(c) < 0) return std::nullopt;
        digits += c;
    }
    // Exactly 32 hex or '+' characters are needed, one pair per byte; 31 or 33 fail.
    if (digits.size() != 32) return std::nullopt;
    UlBytes ul{};
    for (std::size_t i = 0; i < 16; ++i) {
        const char a = digits[2 * i];
        const char b = digits[2 * i + 1];
        const int lo = hex_value(b);
        if (lo < 0) return std::nullopt;
        // '+' is accepted only as the high digit of a pair and reads as 0. "+6" gives 0x06, while
        // "6+" and "++" fail on the low digit.
        const int hi = a == '+' ? 0 : hex_value(a);
        if (hi < 0) return std::nullopt;
        ul[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // Index 7 is UL byte 8, the version. Zeroing it makes labels that differ only there compare
    // equal, e.g. 0401010d and 04010101 in the second group.
    ul[7] = 0;
    return ul;
}

// Unparsable text or a different group goes straight to Unknown. Families are tried before the
// table, so 8K keys, which have no table rows, and family levels the table omits still resolve.
VideoCodec VideoCodec::from_ul(std::string_view text) {
    const auto ul = parse_and_normalize_ul(text);
    if (ul && std::equal(kPictureCodingGroup.begin(), kPictureCodingGroup.end(), ul->begin() + 8)) {
        const std::array<std::uint8_t, 4> key = {(*ul)[12], (*ul)[13], (*ul)[14], (*ul)[15]};
        if (const auto family = jpeg2000_imf_family(key)) return {*family, {}};
        for (const auto& row : VIDEO_CODEC_TABLE) {
            if (row.key == key) return {row.value, {}};
        }
    }
    return {Kind::Unknown, std::string(text)};
}

ColorPrimaries ColorPrimaries::from_ul(std::string_view text) {
    return lookup_color_label<ColorPrimaries>(text, kPrimariesLabels);
}

TransferCharacteristic TransferCharacteristic::from_ul(std::string_view text) {
    return lookup_color_label<TransferCharacteristic>(text, kTransferLabels);
}

CodingEquations CodingEquations::from_ul(std::string_view text) {
    return lookup_color_label<CodingEquations>(text, kCodingLabels);
}

std::string to_string(const VideoCodec& value) {
    return text_form(value, kVideoCodecNames);
}
std::string to_string(const ColorPrimaries& value) {
    return text_form(value, kPrimariesNames);
}
std::string to_string(const TransferCharacteristic& value) {
    return text_form(value, kTransferNames);
}
std::string to_string(const CodingEquations& value) {
    return text_form(value, kCodingNames);
}

std::string_view json_name(VideoCodec::Kind kind) {
    return json_form(kind, kVideoCodecNames);
}
std::string_view json_name(ColorPrimaries::Kind kind) {
    return json_form(kind, kPrimariesNames);
}
std::string_view json_name(TransferCharacteristic::Kind kind) {
    return json_form(kind, kTransferNames);
}
std::string_view json_name(CodingEquations::Kind kind) {
    return json_form(kind, kCodingNames);
}

}  // namespace pelvane::types
