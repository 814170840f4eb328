// Track languages and technical descriptions for the summary and Markdown reports. The labels
// here are the reports' own wording, not the display names of the value types.
#include "cli/track_description.hpp"

#include <fmt/core.h>

#include <array>
#include <utility>

namespace pelvane::cli {
namespace {

using types::McaTagSymbol;
using types::TransferCharacteristic;
using types::VideoCodec;

// Looked up by linear scan, so the order of entries does not matter. Any kind not listed here is
// shown by codec_label as "Unknown (…)" with the descriptor's raw text.
constexpr std::array<std::pair<VideoCodec::Kind, std::string_view>, 12> kCodecLabels{{
    {VideoCodec::Kind::Jpeg2000, "JPEG 2000"},
    {VideoCodec::Kind::Jpeg2000Imf2k, "JPEG 2000 (2K)"},
    {VideoCodec::Kind::Jpeg2000Imf4k, "JPEG 2000 (4K)"},
    {VideoCodec::Kind::Jpeg2000Imf8k, "JPEG 2000 (8K)"},
    {VideoCodec::Kind::Jpeg2000Broadcast, "JPEG 2000 (BCP)"},
    {VideoCodec::Kind::Jpeg2000Ht, "JPEG 2000 HT"},
    {VideoCodec::Kind::Vc5, "VC-5"},
    {VideoCodec::Kind::Mpeg2, "MPEG-2"},
    {VideoCodec::Kind::H264, "H.264"},
    {VideoCodec::Kind::H265, "H.265"},
    {VideoCodec::Kind::ProRes, "ProRes"},
    {VideoCodec::Kind::Av1, "AV1"},
}};

// Bt709, 240M, xvYCC and BT.2020 are all labelled as SDR variants; only PQ is named HDR10.
constexpr std::array<std::pair<TransferCharacteristic::Kind, std::string_view>, 7> kTransferLabels{{
    {TransferCharacteristic::Kind::Linear, "Linear"},
    {TransferCharacteristic::Kind::Bt709, "SDR"},
    {TransferCharacteristic::Kind::Smpte240M, "SDR (240M)"},
    {TransferCharacteristic::Kind::XvYcc709, "SDR (xvYCC)"},
    {TransferCharacteristic::Kind::Bt2020, "SDR (BT.2020)"},
    {TransferCharacteristic::Kind::PqSt2084, "HDR10 (PQ)"},
    {TransferCharacteristic::Kind::Hlg, "HLG"},
}};

// Used only for group symbols. Single-channel symbols are filtered out by is_single_channel before
// this table is searched.
constexpr std::array<std::pair<McaTagSymbol::Kind, std::string_view>, 6> kLayoutLabels{{
    {McaTagSymbol::Kind::Sg51, "5.1 Surround"},
    {McaTagSymbol::Kind::Sg71, "7.1 Surround"},
    {McaTagSymbol::Kind::Sg71Ds, "7.1 Dolby Surround"},
    {McaTagSymbol::Kind::SgSt, "Stereo"},
    {McaTagSymbol::Kind::SgMono, "Mono"},
    {McaTagSymbol::Kind::Iab, "IAB (Dolby Atmos)"},
}};

// Returns the label of the first entry whose key equals `kind`, or nullopt when none does; callers
// then supply their own fallback.
template <typename Kind, std::size_t N>
std::optional<std::string_view> label_of(
    const std::array<std::pair<Kind, std::string_view>, N>& table, Kind kind) {
    for (const auto& [key, label] : table) {
        if (key == kind) return label;
    }
    return std::nullopt;
}

std::string codec_label(const VideoCodec& codec) {
    if (auto label = label_of(kCodecLabels, codec.kind)) return std::string(*label);
    // An unlisted codec keeps its source text in the label, so the report still says what was
    // declared.
    return fmt::format("Unknown ({})", codec.text);
}

std::string transfer_label(const TransferCharacteristic& transfer) {
    if (auto label = label_of(kTransferLabels, transfer.kind)) return std::string(*label);
    return fmt::format("Unknown ({})", transfer.text);
}

// An integer rate prints without decimals, for example 24/1 gives "24fps". Any other denominator
// gives two decimals, for example 24000/1001 gives "23.98fps".
std::string picture_rate(const std::optional<types::EditRate>& rate) {
    if (!rate) return "?";
    if (rate->denominator == 1) return fmt::format("{}fps", rate->numerator);
    const double quotient =
        static_cast<double>(rate->numerator) / static_cast<double>(rate->denominator);
    return fmt::format("{:.2f}fps", quotient);
}

// Shared by CDCI and RGBA descriptors, which use the same field names. Depth is passed in
// separately because only the CDCI caller has one to give. Each of the five parts falls back to
// "?", giving text such as "3840x2160 24fps JPEG 2000 HT 10-bit HDR10 (PQ)".
template <typename Picture>
std::string picture_detail(const Picture& picture, std::optional<std::uint32_t> component_depth) {
    const std::string size =
        picture.stored_width && picture.stored_height
            ? fmt::format("{}x{}", *picture.stored_width, *picture.stored_height)
            : std::string("?");
    const std::string codec =
        picture.picture_compression ? codec_label(*picture.picture_compression) : std::string("?");
    const std::string depth =
        component_depth ? fmt::format("{}-bit", *component_depth) : std::string("?");
    std::string transfer = "?";
    // A PHDR metadata sub-descriptor takes precedence over any declared transfer characteristic.
    if (picture.sub_descriptors && picture.sub_descriptors->phdr_metadata_track_sub_descriptor) {
        transfer = "Dolby Vision";
    } else if (picture.transfer_characteristic) {
        transfer = transfer_label(*picture.transfer_characteristic);
    }
    return fmt::format("{} {} {} {} {}", size, picture_rate(picture.sample_rate), codec, depth,
                       transfer);
}

// Counts other than 1, 2, 6 and 8 print as "Nch". A descriptor without a channel count arrives
// here as 0 and prints "0ch".
std::string layout_by_channel_count(std::uint32_t count) {
    switch (count) {
        case 1:
            return "Mono";
        case 2:
            return "Stereo";
        case 6:
            return "5.1";
        case 8:
            return "7.1";
        default:
            return fmt::format("{}ch", count);
    }
}

bool is_single_channel(McaTagSymbol::Kind kind) {
    // This relies on the single-channel kinds lying contiguously from Left to RightRearSurround in
    // the enumeration.
    return kind >= McaTagSymbol::Kind::Left && kind <= McaTagSymbol::Kind::RightRearSurround;
}

std::string sound_detail(const cpl::WAVEPCMDescriptor& sound) {
    // The layout from the channel count is a fallback. A soundfield group symbol that names a
    // group, not a single channel, replaces it with its label or, if the symbol is unlisted, its
    // raw text.
    std::string layout = layout_by_channel_count(sound.channel_count.value_or(0));
    if (sound.sub_descriptors && sound.sub_descriptors->soundfield_group_label_sub_descriptor) {
        const auto& symbol =
            sound.sub_descriptors->soundfield_group_label_sub_descriptor->mca_tag_symbol;
        if (symbol && !is_single_channel(symbol->kind)) {
            if (auto label = label_of(kLayoutLabels, symbol->kind)) {
                layout = std::string(*label);
            } else {
                layout = symbol->text;
            }
        }
    }
    std::string rate = "?";
    // The audio sample rate is preferred over the descriptor's sample rate. Rates of 1000 and
    // above print in kHz with one decimal, for example 48000/1 gives "48.0kHz" and 44100/1 gives
    // "44.1kHz". Lower rates are truncated to whole Hz.
    const auto& edit_rate = sound.audio_sample_rate ? sound.audio_sample_rate : sound.sample_rate;
    if (edit_rate) {
        const double quotient =
            static_cast<double>(edit_rate->numerator) / static_cast<double>(edit_rate->denominator);
        rate = quotient >= 1000.0 ? fmt::format("{:.1f}kHz", quotient / 1000.0)
                                  : fmt::format("{}Hz", static_cast<std::uint32_t>(quotient));
    }
    const std::string bits = sound.quantization_bits
                                 ? fmt::format("{}-bit", *sound.quantization_bits)
                                 : std::string("?");
    return fmt::format("{} {} {}", layout, rate, bits);
}

// An empty tag is treated as absent, so the lookup moves on to the next descriptor kind.
std::optional<std::string> non_empty_language(const std::optional<types::LanguageTag>& tag) {
    if (!tag || tag->value.empty()) return std::nullopt;
    return tag->value;
}

}  // namespace

// Looks only at the first resource's source encoding and returns the essence descriptor with that
// id. It returns nullptr when there are no resources, the first has no source encoding, the CPL
// has no descriptor list or no id matches.
const cpl::EssenceDescriptor* first_resource_descriptor(const cpl::SequenceAccess& sequence,
                                                        const cpl::CompositionPlaylist& cpl) {
    const auto& resources = sequence.resource_list().resource;
    if (resources.empty() || !resources.front().source_encoding) return nullptr;
    if (!cpl.essence_descriptor_list) return nullptr;
    for (const auto& descriptor : cpl.essence_descriptor_list->essence_descriptor) {
        if (descriptor.id == *resources.front().source_encoding) return &descriptor;
    }
    return nullptr;
}

// Tries, in order, the PCM soundfield group language, the IAB soundfield label language, then the
// timed-text tag list. It falls through whenever the earlier one is absent or empty.
std::optional<std::string> language_from_descriptor_lookup(const cpl::SequenceAccess& sequence,
                                                           const cpl::CompositionPlaylist& cpl) {
    const auto* descriptor = first_resource_descriptor(sequence, cpl);
    if (descriptor == nullptr) return std::nullopt;
    if (const auto& sound = descriptor->wave_pcm_descriptor;
        sound && sound->sub_descriptors &&
        sound->sub_descriptors->soundfield_group_label_sub_descriptor) {
        auto language = non_empty_language(
            sound->sub_descriptors->soundfield_group_label_sub_descriptor->rfc5646_spoken_language);
        if (language) return language;
    }
    if (const auto& iab = descriptor->iab_essence_descriptor;
        iab && iab->sub_descriptors && iab->sub_descriptors->iab_soundfield_label_sub_descriptor) {
        auto language = non_empty_language(
            iab->sub_descriptors->iab_soundfield_label_sub_descriptor->rfc5646_spoken_language);
        if (language) return language;
    }
    if (const auto& text = descriptor->dc_timed_text_descriptor) {
        // Non-empty tags are joined with commas, for example "en", "" and "fr" give "en,fr". A
        // list of only empty tags yields nothing.
        std::string joined;
        for (const auto& tag : text->rfc5646_language_tag_list) {
            if (tag.value.empty()) continue;
            if (!joined.empty()) joined += ",";
            joined += tag.value;
        }
        if (!joined.empty()) return joined;
    }
    return std::nullopt;
}

// The first descriptor kind present wins, in the order CDCI, RGBA, IAB, then PCM. IAB always gets
// a fixed label and no further detail.
std::optional<std::string> track_detail(const cpl::CompositionPlaylist& cpl,
                                        const cpl::SequenceAccess& sequence) {
    const auto* descriptor = first_resource_descriptor(sequence, cpl);
    if (descriptor == nullptr) return std::nullopt;
    if (const auto& cdci = descriptor->cdci_descriptor) {
        return picture_detail(*cdci, cdci->component_depth);
    }
    if (const auto& rgba = descriptor->rgba_descriptor) return picture_detail(*rgba, std::nullopt);
    if (descriptor->iab_essence_descriptor) return "IAB (Dolby Atmos)";
    if (const auto& sound = descriptor->wave_pcm_descriptor) return sound_detail(*sound);
    return std::nullopt;
}

// Lists the first eight characters of each track file id, separated by commas. Resources without a
// track file id are skipped. If none has one, the count is shown instead, for example "3
// resource(s)", or "0 resource(s)" for an empty list.
std::string resources_text(const cpl::SequenceAccess& sequence) {
    const auto& resources = sequence.resource_list().resource;
    std::string text;
    for (const auto& resource : resources) {
        if (!resource.track_file_id) continue;
        if (!text.empty()) text += ", ";
        text += types::to_string(*resource.track_file_id).substr(0, 8);
    }
    if (text.empty()) return fmt::format("{} resource(s)", resources.size());
    return text;
}

}  // namespace pelvane::cli
