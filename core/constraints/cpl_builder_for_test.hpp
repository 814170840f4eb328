// Small CPL models for the validator tests, built as values: a compliant one-segment CPL that
// each test changes where its case needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::constraints::testing {

// A fixed identifier per number, which shows in its first eight digits too.
inline types::ImfUuid uuid(std::uint64_t n) {
    // n fills both the first group (eight hex digits) and the last (twelve), so 0xd1 gives
    // "000000d1-0000-4000-8000-0000000000d1" and the number is readable at either end.
    return *types::ImfUuid::parse(fmt::format("{:08x}-0000-4000-8000-{:012x}", n, n));
}

inline std::string uuid_text(std::uint64_t n) {
    return types::to_string(uuid(n));
}

// These numbers go through uuid(). The descriptor ones tie each resource's source_encoding to an
// EssenceDescriptor id in compliant_cpl, and the track ones become the sequences' track ids.
inline constexpr std::uint64_t kImageDescriptor = 0xd1;
inline constexpr std::uint64_t kAudioDescriptor = 0xd2;
inline constexpr std::uint64_t kImageTrack = 0x71;
inline constexpr std::uint64_t kAudioTrack = 0x72;

// The track file id is offset by 0x1000 so that it never equals the resource id, e.g. resource
// 0xa0 gets track file 0x10a0. With no rate given, edit_rate is left unset.
inline cpl::Resource resource(std::uint64_t id, std::uint64_t intrinsic,
                              std::optional<types::EditRate> rate = std::nullopt) {
    cpl::Resource out;
    out.id = uuid(id);
    out.intrinsic_duration = intrinsic;
    out.edit_rate = rate;
    out.track_file_id = uuid(id + 0x1000);
    return out;
}

// Serves both the image and the audio sequence types, which must each have id, track_id and
// resource_list.resource.
template <typename Sequence>
Sequence sequence(std::uint64_t id, std::uint64_t track, std::vector<cpl::Resource> resources) {
    Sequence out;
    out.id = uuid(id);
    out.track_id = uuid(track);
    out.resource_list.resource = std::move(resources);
    return out;
}

// Image 24/1 for 240 edit units and stereo audio 48000/1 for 480000 samples (10 s each).
inline cpl::Segment segment(std::uint64_t id, std::uint64_t first_resource) {
    // Sequence ids are derived from the segment id and resource ids from first_resource:
    // segment(0x5e1, 0xa0) gives image sequence 0x6e1 holding resource 0xa0 and audio sequence
    // 0x7e1 holding resource 0xa1.
    cpl::Segment out;
    out.id = uuid(id);
    // The image resource is given no edit rate of its own, unlike the audio one at 48000/1.
    cpl::Resource image = resource(first_resource, 240);
    image.source_encoding = uuid(kImageDescriptor);
    cpl::Resource audio = resource(first_resource + 1, 480000, types::EditRate{48000, 1});
    audio.source_encoding = uuid(kAudioDescriptor);
    out.sequence_list.main_image_sequence.push_back(
        sequence<cpl::MainImageSequence>(id + 0x100, kImageTrack, {image}));
    out.sequence_list.main_audio_sequence.push_back(
        sequence<cpl::MainAudioSequence>(id + 0x200, kAudioTrack, {audio}));
    return out;
}

// Two channels at 48000/1, labelled as a stereo soundfield group to match the audio resource that
// segment() builds.
inline cpl::WAVEPCMDescriptor stereo_wave() {
    cpl::WAVEPCMDescriptor wave;
    wave.audio_sample_rate = types::EditRate{48000, 1};
    wave.channel_count = 2;
    // sub_descriptors has to be emplaced before its soundfield member can be emplaced and then
    // written through it.
    wave.sub_descriptors.emplace();
    wave.sub_descriptors->soundfield_group_label_sub_descriptor.emplace();
    wave.sub_descriptors->soundfield_group_label_sub_descriptor->mca_tag_symbol =
        types::McaTagSymbol{types::McaTagSymbol::Kind::SgSt, {}};
    return wave;
}

// An ST 2067-3:2013 CPL that no core check objects to (2013 CPLs draw no signature notice).
inline cpl::CompositionPlaylist compliant_cpl() {
    cpl::CompositionPlaylist out;
    out.id = uuid(0xc0);
    out.content_kind = {types::ContentKind{types::ContentKind::Kind::Feature, {}}, {}};
    out.edit_rate = types::EditRate{24, 1};
    out.namespace_.value = cpl::CplNamespace::Imf2013{};
    // The descriptor ids are the ones that segment() writes into source_encoding, so every
    // resource of the one segment resolves to a descriptor in this list.
    cpl::EssenceDescriptorList list;
    cpl::EssenceDescriptor image;
    image.id = uuid(kImageDescriptor);
    // The image descriptor carries only an empty CDCI descriptor.
    image.cdci_descriptor.emplace();
    cpl::EssenceDescriptor audio;
    audio.id = uuid(kAudioDescriptor);
    audio.wave_pcm_descriptor = stereo_wave();
    list.essence_descriptor = {image, audio};
    out.essence_descriptor_list = list;
    out.segment_list.segment.push_back(segment(0x5e1, 0xa0));
    return out;
}

// Return references into the given CPL so that a test can edit it in place. at() throws
// std::out_of_range for a missing segment, sequence or resource instead of reading past the end.
inline cpl::MainImageSequence& image_sequence(cpl::CompositionPlaylist& cpl,
                                              std::size_t segment = 0) {
    return cpl.segment_list.segment.at(segment).sequence_list.main_image_sequence.at(0);
}
inline cpl::MainAudioSequence& audio_sequence(cpl::CompositionPlaylist& cpl,
                                              std::size_t segment = 0) {
    return cpl.segment_list.segment.at(segment).sequence_list.main_audio_sequence.at(0);
}
inline cpl::Resource& image_resource(cpl::CompositionPlaylist& cpl, std::size_t segment = 0) {
    return image_sequence(cpl, segment).resource_list.resource.at(0);
}
inline cpl::Resource& audio_resource(cpl::CompositionPlaylist& cpl, std::size_t segment = 0) {
    return audio_sequence(cpl, segment).resource_list.resource.at(0);
}

// One line per finding: "<severity> <code>: <message>".
inline std::vector<std::string> lines(const std::vector<diagnostics::ValidationIssue>& findings) {
    // Findings keep their order, so tests can compare the whole sequence.
    std::vector<std::string> out;
    for (const auto& finding : findings) {
        out.push_back(fmt::format("{} {}: {}", diagnostics::to_string(finding.severity),
                                  finding.code, finding.message));
    }
    return out;
}

// The lines of the findings whose code contains `part`.
inline std::vector<std::string> lines_with(
    const std::vector<diagnostics::ValidationIssue>& findings, std::string_view part) {
    // This is a plain substring match on the code, so an empty `part` keeps every finding.
    std::vector<diagnostics::ValidationIssue> kept;
    for (const auto& finding : findings) {
        if (finding.code.find(part) != std::string::npos) kept.push_back(finding);
    }
    return lines(kept);
}

// Codes only, in finding order, with duplicates kept.
inline std::vector<std::string> codes(const std::vector<diagnostics::ValidationIssue>& findings) {
    std::vector<std::string> out;
    for (const auto& finding : findings) out.push_back(finding.code);
    return out;
}

}  // namespace pelvane::constraints::testing
