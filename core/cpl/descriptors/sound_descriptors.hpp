// CPL sound essence descriptors: WAVE PCM with its soundfield group label, and IAB (ST 2067-201)
// with its soundfield label and channel sub-descriptors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cpl/value_types.hpp"
#include "core/types/edit_rate.hpp"
#include "core/types/labels.hpp"
#include "core/types/language.hpp"

namespace pelvane::cpl {

// The soundfield group label of a WAVE descriptor. Its tag symbol holds a kind, such as a 5.1 or
// stereo group, together with a text part.
struct SoundfieldGroupLabelSubDescriptor {
    std::optional<McaTagSymbol> mca_tag_symbol;
    std::optional<std::string> mca_tag_name;
    std::optional<std::string> mca_audio_content_kind;
    std::optional<LanguageTag> rfc5646_spoken_language;  // also read from RFC5646AudioLanguageCode

    friend bool operator==(const SoundfieldGroupLabelSubDescriptor&,
                           const SoundfieldGroupLabelSubDescriptor&) = default;
};

// Channel label sub-descriptors and other kinds are not kept.
struct AudioSubDescriptors {
    // Present only when a soundfield group label was read.
    std::optional<SoundfieldGroupLabelSubDescriptor> soundfield_group_label_sub_descriptor;

    friend bool operator==(const AudioSubDescriptors&, const AudioSubDescriptors&) = default;
};

// A WAVE PCM sound descriptor. Every field is nullopt when its element is absent.
struct WAVEPCMDescriptor {
    std::optional<std::string> instance_id;  // also read from InstanceUID
    std::optional<EditRate> sample_rate;
    // Kept apart from sample_rate; in the App #2E test file both are 48000/1.
    std::optional<EditRate> audio_sample_rate;
    std::optional<std::uint32_t> channel_count;
    std::optional<std::uint32_t> quantization_bits;
    std::optional<std::uint32_t> linked_track_id;
    // Holds only the soundfield group label, as AudioSubDescriptors allows.
    std::optional<AudioSubDescriptors> sub_descriptors;

    friend bool operator==(const WAVEPCMDescriptor&, const WAVEPCMDescriptor&) = default;
};

// The IAB soundfield label, whose tag symbol identifies the IAB kind.
struct IABSoundfieldLabelSubDescriptor {
    std::optional<std::string> instance_id;  // also read from InstanceUID
    std::optional<McaTagSymbol> mca_tag_symbol;
    std::optional<std::string> mca_tag_name;
    std::optional<std::string> mca_label_dictionary_id;
    std::optional<LanguageTag> rfc5646_spoken_language;  // also read from RFC5646AudioLanguageCode

    friend bool operator==(const IABSoundfieldLabelSubDescriptor&,
                           const IABSoundfieldLabelSubDescriptor&) = default;
};

// Both ids are optional, so a channel without an id is kept rather than dropped.
struct IABChannelSubDescriptor {
    std::optional<std::uint32_t> iab_bed_meta_id;
    std::optional<std::uint32_t> iab_channel_id;

    friend bool operator==(const IABChannelSubDescriptor&,
                           const IABChannelSubDescriptor&) = default;
};

struct IABSubDescriptors {
    std::optional<IABSoundfieldLabelSubDescriptor> iab_soundfield_label_sub_descriptor;
    // A vector, unlike the single soundfield label, because one descriptor can carry many channel
    // sub-descriptors in document order.
    std::vector<IABChannelSubDescriptor> iab_channel_sub_descriptor;

    friend bool operator==(const IABSubDescriptors&, const IABSubDescriptors&) = default;
};

// An IAB sound descriptor. In the test files its channel count is 0 and its sample rate follows
// the picture edit rate, for example 24/1.
struct IABEssenceDescriptor {
    std::optional<std::string> instance_id;  // also read from InstanceUID
    std::optional<std::uint32_t> linked_track_id;
    std::optional<EditRate> sample_rate;
    std::optional<EditRate> audio_sample_rate;
    std::optional<std::uint32_t> channel_count;
    std::optional<std::uint32_t> quantization_bits;
    // Container, compression and codec are kept as text rather than as recognised labels.
    std::optional<std::string> container_format;
    std::optional<std::string> sound_compression;
    std::optional<std::string> codec;
    std::optional<std::uint32_t> electrospatial_formulation;  // a code, or read from its symbol
    std::optional<IABSubDescriptors> sub_descriptors;

    friend bool operator==(const IABEssenceDescriptor&, const IABEssenceDescriptor&) = default;
};

}  // namespace pelvane::cpl
