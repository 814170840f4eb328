// Application #2E composition rules, step by step in their fixed order.
#include "core/constraints/app2e_composition_checks.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/constraints/app2e_color_system.hpp"
#include "core/constraints/app2e_image_checks.hpp"
#include "core/constraints/check_context.hpp"
#include "core/types/text.hpp"

namespace pelvane::constraints {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::Location;
using diagnostics::ValidationIssue;
using Findings = std::vector<ValidationIssue>;

// A picture size in pixels, as StoredWidth by StoredHeight.
struct ImageSize {
    std::uint32_t width;
    std::uint32_t height;
};

// A tier allows size_count sizes. Only the first size_count entries of sizes are read, so the 8K
// tier's {0, 0} filler never matches.
struct ImageTier {
    std::string_view name;
    std::array<ImageSize, 2> sizes;
    std::size_t size_count;
};

constexpr std::array<ImageTier, 3> kImageTiers = {{
    {"2K (Table 4)", {{{1920, 1080}, {2048, 1080}}}, 2},
    {"4K (Table 5)", {{{3840, 2160}, {4096, 2160}}}, 2},
    {"8K (Table 6)", {{{7680, 4320}, {0, 0}}}, 1},
}};

// The only SampleRate values check_frame_rates accepts. A rate is looked up in this list with
// EditRate's equality.
constexpr std::array<types::EditRate, 10> kFrameRates = {{
    {24, 1},
    {24000, 1001},
    {25, 1},
    {30, 1},
    {30000, 1001},
    {48, 1},
    {48000, 1001},
    {50, 1},
    {60, 1},
    {60000, 1001},
}};

constexpr std::uint64_t kAudioSampleRateHz = 48000;

// The rate is a value: 96000/2 is 48 kHz as much as 48000/1 is.
constexpr bool is_48_khz(const types::EditRate& rate) {
    // A zero denominator is rejected. Both sides are widened to 64 bits so that 48000 times a
    // 32-bit denominator cannot overflow. For example, 96000/2 gives 96000 == 48000 × 2 and
    // passes, and 44100/1 fails.
    return rate.denominator > 0 &&
           std::uint64_t{rate.numerator} == kAudioSampleRateHz * std::uint64_t{rate.denominator};
}

// A segment whose audio does not divide into edit units must last a multiple of this many.
constexpr std::uint64_t kFractionalAudioSegmentMultiple = 5;

// Every location starts from the composition's id. The helpers below add a descriptor path or a
// segment index to it.
Location cpl_location(const cpl::CompositionPlaylist& cpl) {
    Location location;
    location.cpl_id = cpl.id;
    return location;
}

// The path has the form "EssenceDescriptor/<id>", with the id as types::to_string renders it.
Location descriptor_location(const cpl::CompositionPlaylist& cpl, const types::ImfUuid& id) {
    Location location = cpl_location(cpl);
    location.path = "EssenceDescriptor/" + types::to_string(id);
    return location;
}

Location segment_location(const cpl::CompositionPlaylist& cpl, std::size_t segment) {
    Location location = cpl_location(cpl);
    location.segment = segment;
    return location;
}

// Every finding made through this helper carries a location.
void add(Findings& findings, IssueSeverity severity, const Category& category,
         std::string_view code, std::string message, Location location) {
    findings.push_back(ValidationIssue::make(severity, category, code, std::move(message))
                           .with_location(std::move(location)));
}

// When the list is absent, a static empty vector is returned, so callers can loop without
// checking. The reference stays valid for the program's lifetime.
const std::vector<cpl::EssenceDescriptor>& descriptors(const cpl::CompositionPlaylist& cpl) {
    static const std::vector<cpl::EssenceDescriptor> none;
    return cpl.essence_descriptor_list ? cpl.essence_descriptor_list->essence_descriptor : none;
}

// The fields the composition rules read of a picture descriptor, RGBA before CDCI.
struct PictureView {
    std::string_view kind;
    std::optional<std::uint32_t> stored_width;
    std::optional<std::uint32_t> stored_height;
    std::optional<types::EditRate> sample_rate;
    // Points into the descriptor that picture_of read, so a PictureView must not outlive that
    // descriptor.
    const std::optional<std::string>* frame_layout;
};

// A descriptor holding both an RGBA and a CDCI record is seen as RGBA only. A descriptor with
// neither, such as audio, gives none.
std::optional<PictureView> picture_of(const cpl::EssenceDescriptor& descriptor) {
    if (const auto& d = descriptor.rgba_descriptor) {
        return PictureView{"RGBA", d->stored_width, d->stored_height, d->sample_rate,
                           &d->frame_layout};
    }
    if (const auto& d = descriptor.cdci_descriptor) {
        return PictureView{"CDCI", d->stored_width, d->stored_height, d->sample_rate,
                           &d->frame_layout};
    }
    return std::nullopt;
}

// A CDCI picture counts only when primaries, transfer and equations are all present. An RGBA
// picture needs only primaries and transfer, because it is matched as RGB. A combination that
// forms no known system is ignored, not reported.
void check_homogeneous_colour(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    if (!cpl.essence_descriptor_list) return;
    std::vector<ColorSystem> systems;
    for (const auto& descriptor : descriptors(cpl)) {
        if (const auto& d = descriptor.cdci_descriptor;
            d && d->color_primaries && d->transfer_characteristic && d->coding_equations) {
            if (auto system = color_system_from_components(
                    *d->color_primaries, *d->transfer_characteristic, d->coding_equations)) {
                systems.push_back(*system);
            }
        }
        if (const auto& d = descriptor.rgba_descriptor;
            d && d->color_primaries && d->transfer_characteristic) {
            if (auto system = color_system_from_components(
                    *d->color_primaries, *d->transfer_characteristic, std::nullopt)) {
                systems.push_back(*system);
            }
        }
    }
    // Sort, unique and erase leave each system once, so ten COLOR.3 pictures and one COLOR.5
    // picture count as two systems.
    std::ranges::sort(systems);
    const auto [end, last] = std::ranges::unique(systems);
    systems.erase(end, last);
    // No pictures or a single system means the essence is homogeneous.
    if (systems.size() < 2) return;
    std::vector<std::string_view> texts;
    for (ColorSystem system : systems) texts.push_back(display_text(system));
    // The names are sorted again as text, so the message lists them in a fixed alphabetical order.
    std::ranges::sort(texts);
    add(findings, IssueSeverity::Error, Category::Video,
        "ST2067-21:2023:7.2/HomogeneousImageEssence",
        fmt::format("Heterogeneous image essence: found {} different color systems ({}); all "
                    "image essence in a composition shall use the same color system",
                    texts.size(), fmt::join(texts, ", ")),
        cpl_location(cpl));
}

// Some audio essence has a non-integer number of samples per composition edit unit.
bool has_fractional_audio_samples(const cpl::CompositionPlaylist& cpl) {
    // Dereferences the edit rate unchecked. check_segment_durations calls this only after making
    // sure the rate is present with a nonzero numerator and denominator, which also keeps per from
    // being zero.
    const types::EditRate rate = *cpl.edit_rate;
    for (const auto& descriptor : descriptors(cpl)) {
        if (!descriptor.wave_pcm_descriptor) continue;
        const auto& sample_rate = descriptor.wave_pcm_descriptor->audio_sample_rate;
        if (!sample_rate || sample_rate->denominator == 0) continue;
        // Samples per edit unit is (sr.num × er.den) / (sr.den × er.num). For example, 48000/1
        // audio at 30000/1001 gives 48048000 / 30000 = 1601.6, which is fractional. At 24000/1001
        // it gives 2002, which is whole.
        const std::uint64_t samples = std::uint64_t{sample_rate->numerator} * rate.denominator;
        const std::uint64_t per = std::uint64_t{sample_rate->denominator} * rate.numerator;
        if (samples % per != 0) return true;
    }
    return false;
}

void check_segment_durations(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    // The check applies only when some PCM audio has a fractional number of samples per edit unit.
    if (!cpl.edit_rate || cpl.edit_rate->numerator == 0 || cpl.edit_rate->denominator == 0 ||
        !cpl.essence_descriptor_list || !has_fractional_audio_samples(cpl)) {
        return;
    }
    const auto& segments = cpl.segment_list.segment;
    // Wide enough for the product of two 64-bit numbers; a sum past it saturates.
    __extension__ using Sum = unsigned __int128;
    // A segment's duration counts only its main image resources, each as its effective duration
    // times its play count.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        Sum duration = 0;
        for (const auto& sequence : segments[i].sequence_list.main_image_sequence) {
            for (const auto& resource : sequence.resource_list.resource) {
                const Sum played = Sum{effective_duration(resource)} * play_count(resource);
                // On overflow the sum is clamped to the largest value, and the multiple-of-5 test
                // is then made on that.
                if (__builtin_add_overflow(duration, played, &duration)) duration = ~Sum{0};
            }
        }
        // An empty segment, with duration 0, passes. For example, 1601.6 samples × 5 = 8008 is
        // whole, which is why 5 edit units is the step.
        if (duration % kFractionalAudioSegmentMultiple == 0) continue;
        add(findings, IssueSeverity::Error, Category::Timing,
            "ST2067-21:2023:7.4/SegmentDurationMultiple",
            fmt::format("Segment {} duration ({} edit units) is not a multiple of 5; \u00a77.4 "
                        "requires segment duration to be an integer multiple of 5/Composition "
                        "Edit Rate when audio samples per edit unit is non-integer",
                        i + 1, duration),
            segment_location(cpl, i));
    }
}

void check_quantization_bits(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    for (const auto& descriptor : descriptors(cpl)) {
        if (!descriptor.wave_pcm_descriptor) continue;
        const auto bits = descriptor.wave_pcm_descriptor->quantization_bits;
        // Absent QuantizationBits is skipped here and reported by check_required_fields instead.
        if (!bits || *bits == 16 || *bits == 24) continue;
        add(findings, IssueSeverity::Error, Category::Audio, "ST2067-21:2023:6.5/QuantizationBits",
            fmt::format("WAVEPCMDescriptor {} has QuantizationBits {} but ST 2067-21 \u00a76.5 "
                        "requires 16 or 24",
                        types::to_string(descriptor.id), *bits),
            descriptor_location(cpl, descriptor.id));
    }
}

// Only exact width and height pairs count. 1080×1920 matches no tier.
bool is_tier_size(std::uint32_t width, std::uint32_t height) {
    return std::ranges::any_of(kImageTiers, [&](const ImageTier& tier) {
        for (std::size_t i = 0; i < tier.size_count; ++i) {
            if (tier.sizes[i].width == width && tier.sizes[i].height == height) return true;
        }
        return false;
    });
}

// A picture lacking either dimension is skipped, and the missing field is left to
// check_required_fields.
void check_image_dimensions(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    for (const auto& descriptor : descriptors(cpl)) {
        const auto picture = picture_of(descriptor);
        if (!picture || !picture->stored_width || !picture->stored_height) continue;
        if (is_tier_size(*picture->stored_width, *picture->stored_height)) continue;
        std::vector<std::string_view> tiers;
        // The message lists every tier name, not only the tier nearest to the size found.
        for (const auto& tier : kImageTiers) tiers.push_back(tier.name);
        add(findings, IssueSeverity::Error, Category::Video, "ST2067-21:2023:5.2/Resolution",
            fmt::format("{} descriptor {}: StoredWidth\u00d7StoredHeight {}\u00d7{} is not an "
                        "allowed App2E image system dimension (allowed tiers: {})",
                        picture->kind, types::to_string(descriptor.id), *picture->stored_width,
                        *picture->stored_height, fmt::join(tiers, ", ")),
            descriptor_location(cpl, descriptor.id));
    }
}

double frames_per_second(const types::EditRate& rate) {
    return static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
}

void check_frame_rates(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    for (const auto& descriptor : descriptors(cpl)) {
        const auto picture = picture_of(descriptor);
        if (!picture || !picture->sample_rate) continue;
        const types::EditRate rate = *picture->sample_rate;
        // A descriptor without SampleRate is skipped. The accepted list is printed with three
        // decimals, such as 23.976 for 24000/1001.
        if (std::ranges::find(kFrameRates, rate) != kFrameRates.end()) continue;
        std::vector<std::string> allowed;
        for (const auto& allowed_rate : kFrameRates) {
            allowed.push_back(fmt::format("{:.3f}", frames_per_second(allowed_rate)));
        }
        add(findings, IssueSeverity::Error, Category::Video, "ST2067-21:2023:5.2/FrameRate",
            fmt::format("{} descriptor {}: SampleRate {}/{} ({:.3f} fps) is not an allowed App2E "
                        "frame rate (allowed: {} fps)",
                        picture->kind, types::to_string(descriptor.id), rate.numerator,
                        rate.denominator, frames_per_second(rate), fmt::join(allowed, ", ")),
            descriptor_location(cpl, descriptor.id));
    }
}

void check_audio_sample_rates(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    for (const auto& descriptor : descriptors(cpl)) {
        if (!descriptor.wave_pcm_descriptor) continue;
        const auto& rate = descriptor.wave_pcm_descriptor->audio_sample_rate;
        if (!rate || is_48_khz(*rate)) continue;
        // Used only for the message. max keeps a zero denominator from dividing, and integer
        // division truncates, so 44100/1 shows 44100 Hz.
        const std::uint32_t hertz = rate->numerator / std::max<std::uint32_t>(rate->denominator, 1);
        add(findings, IssueSeverity::Error, Category::Audio, "ST2067-21:2023:6.5/AudioSampleRate",
            fmt::format("WAVEPCMDescriptor {}: AudioSampleRate {}/{} ({} Hz) is not 48000 Hz",
                        types::to_string(descriptor.id), rate->numerator, rate->denominator, hertz),
            descriptor_location(cpl, descriptor.id));
    }
}

// One required field and whether the descriptor carries it.
struct RequiredField {
    std::string_view name;
    bool present;
};

// One Error is raised for each absent field. Its code joins the section and field name, such as
// "ST2067-21:2023:6.2/Required-SampleRate".
void report_missing(const cpl::CompositionPlaylist& cpl, const cpl::EssenceDescriptor& descriptor,
                    std::string_view section, std::string_view record, const Category& category,
                    std::initializer_list<RequiredField> fields, Findings& findings) {
    for (const RequiredField& field : fields) {
        if (field.present) continue;
        add(findings, IssueSeverity::Error, category,
            fmt::format("ST2067-21:2023:{}/Required-{}", section, field.name),
            fmt::format("{} {}: required field {} is missing", record,
                        types::to_string(descriptor.id), field.name),
            descriptor_location(cpl, descriptor.id));
    }
}

// The RGBA, CDCI and WAVE PCM records are tested one after another, so a descriptor carrying
// several records is checked for each of them.
void check_required_fields(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    for (const auto& descriptor : descriptors(cpl)) {
        if (const auto& d = descriptor.rgba_descriptor) {
            report_missing(cpl, descriptor, "6.2", "RGBADescriptor", Category::Encoding,
                           {{"StoredWidth", d->stored_width.has_value()},
                            {"StoredHeight", d->stored_height.has_value()},
                            {"SampleRate", d->sample_rate.has_value()},
                            {"FrameLayout", d->frame_layout.has_value()},
                            {"ColorPrimaries", d->color_primaries.has_value()},
                            {"TransferCharacteristic", d->transfer_characteristic.has_value()},
                            {"PictureCompression", d->picture_compression.has_value()}},
                           findings);
        }
        if (const auto& d = descriptor.cdci_descriptor) {
            report_missing(cpl, descriptor, "6.2", "CDCIDescriptor", Category::Encoding,
                           {{"StoredWidth", d->stored_width.has_value()},
                            {"StoredHeight", d->stored_height.has_value()},
                            {"SampleRate", d->sample_rate.has_value()},
                            {"FrameLayout", d->frame_layout.has_value()},
                            {"ColorPrimaries", d->color_primaries.has_value()},
                            {"TransferCharacteristic", d->transfer_characteristic.has_value()},
                            {"PictureCompression", d->picture_compression.has_value()},
                            {"ComponentDepth", d->component_depth.has_value()}},
                           findings);
        }
        if (const auto& d = descriptor.wave_pcm_descriptor) {
            report_missing(cpl, descriptor, "6.5", "WAVEPCMDescriptor", Category::Audio,
                           {{"ChannelCount", d->channel_count.has_value()},
                            {"QuantizationBits", d->quantization_bits.has_value()}},
                           findings);
        }
    }
}

void check_progressive_layout(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    for (const auto& descriptor : descriptors(cpl)) {
        const auto picture = picture_of(descriptor);
        // An absent FrameLayout is skipped. Only the exact text "FullFrame" passes, so "fullframe"
        // or "SeparateFields" is reported.
        if (!picture || !*picture->frame_layout || **picture->frame_layout == "FullFrame") {
            continue;
        }
        findings.push_back(
            ValidationIssue::make(
                IssueSeverity::Error, Category::Video, "ST2067-21:2023:6.2.1/FrameLayoutInterlaced",
                fmt::format("{} descriptor {}: FrameLayout '{}' is not permitted for App2E; all "
                            "image systems (Tables 4-6) shall be FullFrame (progressive)",
                            picture->kind, types::to_string(descriptor.id),
                            **picture->frame_layout))
                .with_suggestion("Set FrameLayout to FullFrame (00h)")
                .with_location(descriptor_location(cpl, descriptor.id)));
    }
}

// For each resource naming a source encoding, looks up the descriptor id it names. j counts within
// one sequence's resource list, so the index in a finding restarts at 0 for each sequence.
template <typename Sequences>
void check_timed_text_sequences(const cpl::CompositionPlaylist& cpl,
                                const std::map<std::string, bool>& is_timed_text,
                                std::size_t segment, const Sequences& sequences,
                                std::string_view code, std::string_view kind, Findings& findings) {
    for (const auto& sequence : sequences) {
        const auto& resources = sequence.resource_list.resource;
        for (std::size_t j = 0; j < resources.size(); ++j) {
            if (!resources[j].source_encoding) continue;
            const std::string encoding = types::to_string(*resources[j].source_encoding);
            const auto entry = is_timed_text.find(encoding);
            // An encoding that names no listed descriptor is not reported here. Only references to
            // a listed descriptor without a timed-text record are reported.
            if (entry == is_timed_text.end() || entry->second) continue;
            add(findings, IssueSeverity::Error, Category::Subtitle, code,
                fmt::format("{} resource {} references descriptor '{}' which is not a "
                            "DCTimedTextDescriptor",
                            kind, j, encoding),
                segment_location(cpl, segment).with_resource(j));
        }
    }
}

void check_timed_text_references(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    // Maps each descriptor id, in its to_string form, to whether it has a timed-text record. With
    // a duplicate id, the last descriptor's answer wins.
    std::map<std::string, bool> is_timed_text;
    for (const auto& descriptor : descriptors(cpl)) {
        is_timed_text.insert_or_assign(types::to_string(descriptor.id),
                                       descriptor.dc_timed_text_descriptor.has_value());
    }
    const auto& segments = cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& list = segments[i].sequence_list;
        check_timed_text_sequences(cpl, is_timed_text, i, list.hearing_impaired_captions_sequence,
                                   "ST2067-21:2025:5.6/HICTimedText", "HearingImpairedCaptions",
                                   findings);
        check_timed_text_sequences(cpl, is_timed_text, i, list.forced_narrative_sequence,
                                   "ST2067-21:2025:5.6/FNTimedText", "ForcedNarrative", findings);
    }
}

void check_application_identification_present(const cpl::CompositionPlaylist& cpl,
                                              Findings& findings) {
    // The check passes only when ExtensionProperties is present and carries
    // ApplicationIdentification.
    if (cpl.extension_properties && cpl.extension_properties->application_identification) return;
    add(findings, IssueSeverity::Error, Category::Metadata,
        "ST2067-21:2023:7.1/ApplicationIdentification",
        "ApplicationIdentification is required for App2E compositions", cpl_location(cpl));
}

bool has_uri_white_space(std::string_view text) {
    // The explicit length 5 makes the set exactly tab, LF, FF, CR and space.
    return text.find_first_of(std::string_view("\t\n\f\r ", 5)) != std::string_view::npos;
}

void check_rating_agencies(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    if (!cpl.locale_list) return;
    const auto& locales = cpl.locale_list->locale;
    for (std::size_t m = 0; m < locales.size(); ++m) {
        if (!locales[m].content_maturity_rating_list) continue;
        const auto& ratings = locales[m].content_maturity_rating_list->content_maturity_rating;
        for (std::size_t n = 0; n < ratings.size(); ++n) {
            const std::string& agency = ratings[n].agency;
            // An agency that is blank after trimming gets the empty-Agency finding only. The
            // else-if keeps it from also being reported for white space.
            if (types::trim(agency).empty()) {
                add(findings, IssueSeverity::Error, Category::Metadata,
                    "ST2067-21:2023:7.1/ContentMaturityRating-Agency",
                    fmt::format("ContentMaturityRating[{}] in Locale[{}] has empty Agency", n, m),
                    cpl_location(cpl));
            } else if (has_uri_white_space(agency)) {
                add(findings, IssueSeverity::Error, Category::Metadata,
                    "ST2067-21:2023:7.1/ContentMaturityRating-Agency-URI",
                    fmt::format("ContentMaturityRating[{}] in Locale[{}] Agency '{}' is not a "
                                "valid xs:anyURI (contains whitespace)",
                                n, m, agency),
                    cpl_location(cpl));
            }
        }
    }
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Two uppercase letters or three digits are accepted. "US" and "419" pass, while "us", "U1" and
// "4190" fail.
bool is_region_code(std::string_view region) {
    const auto all = [&](auto predicate) { return std::ranges::all_of(region, predicate); };
    if (region.size() == 2) return all([](char c) { return c >= 'A' && c <= 'Z'; });
    if (region.size() == 3) return all([](char c) { return c >= '0' && c <= '9'; });
    return false;
}

void check_locale_codes(const cpl::CompositionPlaylist& cpl, Findings& findings) {
    if (!cpl.locale_list) return;
    const auto& locales = cpl.locale_list->locale;
    for (std::size_t m = 0; m < locales.size(); ++m) {
        if (const auto& languages = locales[m].language_list) {
            for (const auto& language : languages->language) {
                const std::string& tag = language.value;
                // Only the first character is checked, so "e-n" passes and "1en" is flagged. Both
                // findings are Warnings.
                if (tag.empty()) {
                    add(findings, IssueSeverity::Warning, Category::Metadata,
                        "ST2067-21:2023:5.3/EmptyLanguageTag",
                        fmt::format("Locale[{}]: empty language tag in LanguageList", m),
                        cpl_location(cpl));
                } else if (!is_ascii_letter(tag.front())) {
                    add(findings, IssueSeverity::Warning, Category::Metadata,
                        "ST2067-21:2023:5.3/MalformedLanguageTag",
                        fmt::format("Locale[{}]: language tag '{}' does not start with an ASCII "
                                    "letter (RFC 5646)",
                                    m, tag),
                        cpl_location(cpl));
                }
            }
        }
        if (const auto& regions = locales[m].region_list) {
            for (const std::string& region : regions->region) {
                if (is_region_code(region)) continue;
                add(findings, IssueSeverity::Warning, Category::Metadata,
                    "ST2067-21:2023:5.3/RegionCode",
                    fmt::format("Locale[{}]: region '{}' is not a valid BCP 47 region subtag "
                                "(expected 2-letter ISO 3166-1 or 3-digit UN M.49)",
                                m, region),
                    cpl_location(cpl));
            }
        }
    }
}

}  // namespace

// Runs each rule over the whole composition and appends to findings, so their order follows these
// calls. ht_allowed is used only by validate_image_descriptors.
void app2e_validate_all(const cpl::CompositionPlaylist& cpl, bool ht_allowed, Findings& findings) {
    validate_image_descriptors(cpl, ht_allowed, findings);
    check_homogeneous_colour(cpl, findings);
    check_segment_durations(cpl, findings);
    check_quantization_bits(cpl, findings);
    check_image_dimensions(cpl, findings);
    check_frame_rates(cpl, findings);
    check_audio_sample_rates(cpl, findings);
    check_required_fields(cpl, findings);
    check_progressive_layout(cpl, findings);
    check_timed_text_references(cpl, findings);
    check_application_identification_present(cpl, findings);
    check_rating_agencies(cpl, findings);
    check_locale_codes(cpl, findings);
}

}  // namespace pelvane::constraints
