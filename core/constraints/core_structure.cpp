// The core CPL structure checks in their fixed order: timecode, content kind, versions, locales,
// track and resource identifiers, segment and marker timing, resource durations and virtual-track
// continuity, with the descriptor checks at their places.
#include "core/constraints/core_structure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/constraints/check_context.hpp"
#include "core/constraints/cpl_schema_check.hpp"
#include "core/constraints/descriptor_checks.hpp"
#include "core/constraints/namespaces.hpp"
#include "core/constraints/resource_identity.hpp"
#include "core/types/text.hpp"

namespace pelvane::constraints {

using diagnostics::Category;
using diagnostics::CoreCheck;
using diagnostics::CplCheck;
using diagnostics::IssueSeverity;

namespace {

// Saturating helpers stop at this value, so a saturated result is a lower bound, not an exact
// count.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// On overflow the result sticks at the maximum instead of wrapping, so a huge product cannot come
// out small and pass a check.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? kMax : out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_add_overflow(a, b, &out) ? kMax : out;
}

// The schema check of the CPL text against its ST 2067-3 schema; its findings come first. The
// text it parsed is handed on to the judge of repeated Resources.
std::optional<xml::Document> check_schema(CheckContext& context) {
    // Schema findings come first; the returned document, when there is one, is later lent by
    // pointer to the repeated-Resource comparison and then released.
    return validate_cpl_schema_keeping_text(context.cpl, context.findings);
}

void check_composition_timecode(CheckContext& context) {
    const auto& cpl = context.cpl;
    // All three are needed: a CompositionTimecode, its TimecodeRate and a CPL EditRate; missing
    // any one skips the check.
    if (!cpl.composition_timecode || !cpl.composition_timecode->timecode_rate || !cpl.edit_rate) {
        return;
    }
    const std::uint32_t rate = *cpl.composition_timecode->timecode_rate;
    const auto [n, d] = *cpl.edit_rate;
    // The expected rate is the rounded frame rate: 24000/1001 (about 23.976) rounds to 24, and
    // 30000/1001 rounds to 30.
    const double rounded = std::round(static_cast<double>(n) / static_cast<double>(d));
    // Clamping keeps a finite ratio beyond the 32-bit range inside what the cast to uint32 can
    // hold.
    const double clamped = std::clamp(rounded, 0.0, 4294967295.0);
    const auto expected = static_cast<std::uint32_t>(clamped);
    if (rate == expected) return;
    context.add(
        IssueSeverity::Warning, Category::Timing, CoreCheck::CompositionTimecodeRateMismatch,
        fmt::format("CompositionTimecode.TimecodeRate {} does not match CPL EditRate {}/{}  "
                    "(≈{} fps)",
                    rate, n, d, expected),
        context.at_cpl());
}

void check_content_kind(CheckContext& context) {
    const auto& kind = context.cpl.content_kind;
    // Only an absent scope or the 2013 scope is judged; any other scope is accepted without a
    // finding.
    if (kind.scope && *kind.scope != kContentKindScope2013) return;
    // Values the parser recognized pass; only Kind::Other is warned about.
    if (kind.value.kind != types::ContentKind::Kind::Other) return;
    context.add(IssueSeverity::Warning, Category::Metadata, CplCheck::ContentKindUnknown,
                fmt::format("ContentKind '{}' is not a recognized value under the SMPTE scope "
                            "(expected: feature, trailer, test, promo, teaser, rating-bump, "
                            "advertisement, episode, short, commercial, psa)",
                            kind.value),
                context.at_cpl());
}

void check_content_versions(CheckContext& context) {
    const auto& list = context.cpl.content_version_list;
    if (!list) return;
    // An empty list is one Error, and the per-entry checks below are skipped.
    if (list->content_version.empty()) {
        context.add(IssueSeverity::Error, Category::Structure, CplCheck::ContentVersionListEmpty,
                    "ContentVersionList shall contain at least one ContentVersion",
                    context.at_cpl());
        return;
    }
    const auto& versions = list->content_version;
    for (std::size_t k = 0; k < versions.size(); ++k) {
        // A whitespace-only Id trims to empty and is reported like an empty one.
        if (types::trim(versions[k].id).empty()) {
            context.add(IssueSeverity::Error, Category::Metadata, CplCheck::ContentVersionIdInvalid,
                        fmt::format("ContentVersion[{}] has an empty Id (shall be a URI)", k),
                        context.at_cpl());
        }
        if (!versions[k].label_text) {
            context.add(IssueSeverity::Warning, Category::Metadata,
                        CplCheck::ContentVersionLabelTextMissing,
                        fmt::format("ContentVersion[{}] (Id: '{}') is missing LabelText", k,
                                    versions[k].id),
                        context.at_cpl());
        }
    }
}

// Ids are compared trimmed, so "urn:x" and " urn:x " collide; empty Ids are skipped because
// check_content_versions already reports them. Each later copy gets its own finding, so three
// copies give two.
void check_content_version_ids_unique(CheckContext& context) {
    const auto& list = context.cpl.content_version_list;
    if (!list) return;
    std::set<std::string_view> seen;
    const auto& versions = list->content_version;
    for (std::size_t k = 0; k < versions.size(); ++k) {
        const std::string_view id = types::trim(versions[k].id);
        if (id.empty() || seen.insert(id).second) continue;
        context.add(IssueSeverity::Error, Category::Structure, CplCheck::ContentVersionIdDuplicate,
                    fmt::format("ContentVersion[{}] Id '{}' is duplicated; no two ContentVersion "
                                "elements shall have identical Id values",
                                k, id),
                    context.at_cpl());
    }
}

// Only the first character is examined: "en-US" passes, while "1en" and "" fail.
bool starts_with_ascii_letter(std::string_view text) {
    if (text.empty()) return false;
    const char c = text.front();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void check_locale_languages(CheckContext& context) {
    const auto& list = context.cpl.locale_list;
    if (!list) return;
    for (std::size_t m = 0; m < list->locale.size(); ++m) {
        const auto& languages = list->locale[m].language_list;
        if (!languages) continue;
        for (const auto& language : languages->language) {
            if (starts_with_ascii_letter(language.value)) continue;
            context.add(IssueSeverity::Warning, Category::Metadata,
                        CplCheck::LocaleLanguageTagInvalid,
                        fmt::format("Locale[{}]: language tag '{}' does not conform to RFC 5646 "
                                    "(must start with an ASCII letter)",
                                    m, language.value),
                        context.at_cpl());
        }
    }
}

// Typed kinds first, then the marker sequences.
constexpr std::array<SequenceKind, 8> kTypedAndMarkerKinds = {
    SequenceKind::MainImage,
    SequenceKind::MainAudio,
    SequenceKind::Subtitles,
    SequenceKind::HearingImpairedCaptions,
    SequenceKind::ForcedNarrative,
    SequenceKind::IAB,
    SequenceKind::ISXD,
    SequenceKind::Marker,
};

// The set is rebuilt for each segment, so a TrackId may recur across segments, as virtual tracks
// do, but not twice within one segment across any of the eight kinds.
void check_track_ids_unique(CheckContext& context) {
    const auto& segments = context.cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::set<types::ImfUuid> seen;
        for (SequenceKind kind : kTypedAndMarkerKinds) {
            for (const auto* sequence : sequences_of(segments[i].sequence_list, kind)) {
                if (seen.insert(sequence->track_id).second) continue;
                context.add(IssueSeverity::Error, Category::Structure, CplCheck::TrackIdNotUnique,
                            fmt::format("Duplicate TrackId '{}' in segment {} ({})",
                                        sequence->track_id, i + 1, typed_name(kind)),
                            context.at_segment(i));
            }
        }
    }
}

// Each resource's time is converted into composition edit units: units × resource denominator ×
// CPL numerator ÷ (resource numerator × CPL denominator). E.g. CPL 24/1 and a 48/1 resource of 25
// units adds 600/48 = 25/2, which is not whole and is reported; 48 units would add 1152/48 = 24/1
// and pass.
void check_segment_edit_units(CheckContext& context) {
    const auto& cpl = context.cpl;
    if (!cpl.edit_rate) return;
    const std::uint64_t big_n = cpl.edit_rate->numerator;
    const std::uint64_t big_d = cpl.edit_rate->denominator;
    const auto& segments = cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (SequenceKind kind : kTypedKinds) {
            for (const auto* sequence : sequences_of(segments[i].sequence_list, kind)) {
                SaturatingFraction sum;
                bool rate_differs = false;
                bool undefined = false;
                for (const auto& resource : sequence->resource_list.resource) {
                    // Dereferencing is sound here because the CPL EditRate was required above, and
                    // effective_edit_rate falls back to it.
                    const types::EditRate rate = *effective_edit_rate(cpl, resource);
                    // A zero rate has no duration in edit units at all: nothing to report.
                    if (rate.numerator == 0) {
                        undefined = true;
                        break;
                    }
                    // When every resource runs at the CPL rate the sum is whole by construction,
                    // so a report needs at least one differing rate.
                    rate_differs = rate_differs || rate != *cpl.edit_rate;
                    const std::uint64_t units =
                        saturating_mul(effective_duration(resource), play_count(resource));
                    sum.add(saturating_mul(saturating_mul(units, rate.denominator), big_n),
                            static_cast<std::uint64_t>(rate.numerator) * big_d);
                }
                // A reduced denominator of 1 means a whole number of composition edit units; a
                // zero-rate resource makes the whole sequence undefined, and it is skipped.
                if (undefined || !rate_differs || sum.denominator == 1) continue;
                context.add(IssueSeverity::Error, Category::Timing,
                            CplCheck::SegmentDurationIntegerEditUnits,
                            fmt::format("Segment {} {} sequence duration is not an integer number "
                                        "of Composition Edit Units ({}/{})",
                                        i + 1, typed_name(kind), sum.numerator, sum.denominator),
                            context.at_segment(i));
            }
        }
    }
}

// The visitor gets the segment index, the resource's index inside its marker sequence, the
// resource and the marker.
template <typename Visit>
void for_each_marker(const cpl::CompositionPlaylist& cpl, Visit&& visit) {
    const auto& segments = cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (const auto& sequence : segments[i].sequence_list.marker_sequence) {
            const auto& resources = sequence.resource_list.resource;
            for (std::size_t j = 0; j < resources.size(); ++j) {
                for (const auto& marker : resources[j].marker) visit(i, j, resources[j], marker);
            }
        }
    }
}

void check_marker_offsets(CheckContext& context) {
    for_each_marker(context.cpl, [&](std::size_t i, std::size_t j, const cpl::Resource& resource,
                                     const cpl::MarkerInfo& marker) {
        const std::uint64_t duration = effective_duration(resource);
        // The offset must be strictly below the effective duration, which ignores RepeatCount:
        // with a duration of 100, offsets 0 to 99 pass and 100 is reported.
        if (marker.offset < duration) return;
        context.add(IssueSeverity::Error, Category::Timing, CplCheck::MarkerOffsetOutOfRange,
                    fmt::format("Marker '{}' offset {} exceeds resource effective duration {}",
                                cpl::to_string(marker.label), marker.offset, duration),
                    context.at_resource(i, j));
    });
}

// The ST 2067-3 standard marker labels, FFDC and LFDC only under the 2016 scope.
struct StandardMarkerLabel {
    std::string_view text;
    // True for labels accepted only under the 2016 scope.
    bool only_2016;
};

constexpr std::array<StandardMarkerLabel, 39> kStandardMarkerLabels = {{
    {"FFAC", false}, {"FFBT", false}, {"FFCB", false}, {"FFCL", false}, {"FFDC", true},
    {"FFDL", false}, {"FFEC", false}, {"FFHC", false}, {"FFHS", false}, {"FFMC", false},
    {"FFOB", false}, {"FFOC", false}, {"FFOI", false}, {"FFSP", false}, {"FFTC", false},
    {"FFTS", false}, {"FPCI", false}, {"FTXC", false}, {"FTXE", false}, {"FTXM", false},
    {"LFAC", false}, {"LFBT", false}, {"LFCB", false}, {"LFCL", false}, {"LFDC", true},
    {"LFDL", false}, {"LFEC", false}, {"LFHC", false}, {"LFHS", false}, {"LFMC", false},
    {"LFOB", false}, {"LFOC", false}, {"LFOI", false}, {"LFSP", false}, {"LFTC", false},
    {"LFTS", false}, {"LTXC", false}, {"LTXE", false}, {"LTXM", false},
}};

// A linear scan; with scope_2016 false, FFDC and LFDC are rejected while every other label in the
// table is accepted.
bool is_standard_marker_label(std::string_view text, bool scope_2016) {
    return std::ranges::any_of(kStandardMarkerLabels, [&](const StandardMarkerLabel& label) {
        return label.text == text && (scope_2016 || !label.only_2016);
    });
}

// The labels a scope accepts, as the warning lists them.
std::string standard_marker_list(bool scope_2016) {
    std::string list;
    for (const auto& label : kStandardMarkerLabels) {
        if (label.only_2016 && !scope_2016) continue;
        if (!list.empty()) list += ", ";
        list += label.text;
    }
    return list;
}

void check_marker_labels(CheckContext& context) {
    // Built once per process, since the accepted lists never change.
    static const std::string accepted_2013 = standard_marker_list(false);
    static const std::string accepted_2016 = standard_marker_list(true);
    for_each_marker(context.cpl, [&](std::size_t i, std::size_t j, const cpl::Resource&,
                                     const cpl::MarkerInfo& marker) {
        const auto& label = marker.label;
        // Only labels of Kind Other are looked up by text here; any other kind passes without a
        // finding.
        if (label.label.kind != types::MarkerLabel::Kind::Other) return;
        const std::string text = cpl::to_string(label);
        std::string message;
        // An absent scope is judged as the 2013 scope; a scope that is neither 2013 nor 2016 is
        // left unchecked.
        if (!label.scope || *label.scope == kStandardMarkersScope2013) {
            if (is_standard_marker_label(text, false)) return;
            message = fmt::format(
                "Marker label '{}' is not a recognized SMPTE standard marker (expected: {})", text,
                accepted_2013);
        } else if (*label.scope == kStandardMarkersScope2016) {
            if (is_standard_marker_label(text, true)) return;
            message = fmt::format(
                "Marker label '{}' is not a recognized SMPTE 2016 standard marker (expected: {})",
                text, accepted_2016);
        } else {
            return;
        }
        context.add(IssueSeverity::Warning, Category::Metadata, CplCheck::MarkerLabelUnknown,
                    std::move(message), context.at_resource(i, j));
    });
}

// Segment Ids must be unique across the whole CPL; each repeat is reported at its own segment, and
// the message gives the zero-based index.
void check_segment_ids_unique(CheckContext& context) {
    std::set<types::ImfUuid> seen;
    const auto& segments = context.cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (seen.insert(segments[i].id).second) continue;
        context.add(IssueSeverity::Error, Category::Structure, CoreCheck::UniqueSegmentId,
                    fmt::format("Duplicate Segment Id '{}' at index {}", segments[i].id, i),
                    context.at_segment(i));
    }
}

// Reported at CPL level, since descriptors belong to no segment.
void check_descriptor_ids_unique(CheckContext& context) {
    const auto& list = context.cpl.essence_descriptor_list;
    if (!list) return;
    std::set<types::ImfUuid> seen;
    for (const auto& descriptor : list->essence_descriptor) {
        if (seen.insert(descriptor.id).second) continue;
        context.add(IssueSeverity::Error, Category::Structure, CoreCheck::UniqueEssenceDescriptorId,
                    fmt::format("Duplicate EssenceDescriptor Id '{}'", descriptor.id),
                    context.at_cpl());
    }
}

// A Resource Id may come back only on the same Resource written again (ST 2067-3). Identity is
// an equivalence, so each Id keeps its first Resource and whether a differing one came since:
// after that no repeat can be identical to every Resource before it.
void check_resource_ids_unique(CheckContext& context, const xml::Document* parsed_text) {
    // The place where an Id was first used, and whether any later use has already differed from
    // it.
    struct FirstUse {
        ResourcePlace place;
        bool differed = false;
    };
    std::map<types::ImfUuid, FirstUse> seen;
    RepeatedResources repeats(context.cpl, parsed_text);
    const auto& segments = context.cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (SequenceKind kind : kTrackAndMarkerKinds) {
            const auto sequences = sequences_of(segments[i].sequence_list, kind);
            for (std::size_t s = 0; s < sequences.size(); ++s) {
                const auto& resources = sequences[s]->resource_list.resource;
                for (std::size_t j = 0; j < resources.size(); ++j) {
                    const ResourcePlace place{i, kind, s, j};
                    // try_emplace keeps the first place, so every later use is compared against
                    // the first Resource, not the previous one.
                    auto [it, inserted] = seen.try_emplace(resources[j].id, FirstUse{place});
                    if (inserted) continue;
                    // Once an Id has differed, every later use is reported without comparing
                    // again. E.g. A, then an identical B (no finding), then a different C
                    // (finding), then D identical to A (still a finding).
                    if (!it->second.differed && repeats.identical(it->second.place, place)) {
                        continue;
                    }
                    it->second.differed = true;
                    context.add(IssueSeverity::Error, Category::Structure,
                                CoreCheck::UniqueResourceId,
                                fmt::format("Duplicate Resource Id '{}' in {} segment {}",
                                            resources[j].id, element_name(kind), i + 1),
                                context.at_segment(i));
                }
            }
        }
    }
}

// Every finding here is an Error at the given location; the rules are independent, so one resource
// can raise several.
void check_resource(CheckContext& context, SequenceKind kind, const cpl::Resource& resource,
                    diagnostics::Location location) {
    const std::string_view name = element_name(kind);
    const std::uint64_t intrinsic = resource.intrinsic_duration;
    const std::uint64_t entry = resource.entry_point.value_or(0);
    auto add = [&](const Category& category, CoreCheck check, std::string message) {
        context.add(IssueSeverity::Error, category, check, std::move(message), location);
    };
    if (intrinsic == 0) {
        add(Category::Timing, CoreCheck::IntrinsicDuration,
            fmt::format("{} resource {} IntrinsicDuration shall be greater than 0", name,
                        resource.id));
    }
    // Checked only when IntrinsicDuration is above zero, so a zero duration yields just the
    // IntrinsicDuration finding.
    if (intrinsic > 0 && entry >= intrinsic) {
        add(Category::Timing, CoreCheck::EntryPoint,
            fmt::format("{} resource {}: EntryPoint ({}) shall be less than IntrinsicDuration ({})",
                        name, resource.id, entry, intrinsic));
    }
    if (resource.source_duration && *resource.source_duration == 0) {
        add(Category::Timing, CoreCheck::SourceDuration,
            fmt::format("{} resource {}: SourceDuration shall be greater than 0", name,
                        resource.id));
    }
    if (resource.source_duration) {
        // The sum of two 64-bit counts needs 65 bits; a wrapped sum would hide the fault.
        __extension__ using Wide = unsigned __int128;
        // E.g. EntryPoint 2^64−1 plus SourceDuration 1 would wrap to 0 in 64 bits; the 128-bit sum
        // keeps 2^64 and is reported.
        const Wide sum = static_cast<Wide>(entry) + *resource.source_duration;
        if (sum > intrinsic) {
            add(Category::Timing, CoreCheck::ResourceDuration,
                fmt::format("{} resource {}: EntryPoint ({}) + SourceDuration ({}) = {} exceeds "
                            "IntrinsicDuration ({})",
                            name, resource.id, entry, *resource.source_duration, sum, intrinsic));
        }
    }
    if (resource.repeat_count && *resource.repeat_count == 0) {
        add(Category::Timing, CoreCheck::RepeatCount,
            fmt::format("{} resource {} RepeatCount shall be greater than 0", name, resource.id));
    }
    // Marker resources need no TrackFileId; every other kind does.
    if (kind != SequenceKind::Marker && !resource.track_file_id) {
        add(Category::Reference, CoreCheck::TrackFileId,
            fmt::format("{} resource {} is missing TrackFileId", name, resource.id));
    }
}

void check_resources(CheckContext& context) {
    const auto& segments = context.cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (SequenceKind kind : kTrackAndMarkerKinds) {
            for (const auto* sequence : sequences_of(segments[i].sequence_list, kind)) {
                const auto& resources = sequence->resource_list.resource;
                for (std::size_t j = 0; j < resources.size(); ++j) {
                    check_resource(context, kind, resources[j], context.at_resource(i, j));
                }
            }
        }
    }
}

void check_virtual_track_continuity(CheckContext& context) {
    const auto& segments = context.cpl.segment_list.segment;
    // With fewer than two segments no track can be missing from one of them.
    if (segments.size() < 2) return;
    struct Track {
        std::string_view name;
        std::size_t first_segment;
    };
    std::map<types::ImfUuid, Track> tracks;
    std::vector<types::ImfUuid> first_seen;  // reports follow the order tracks appear in the CPL
    std::vector<std::set<types::ImfUuid>> present(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (SequenceKind kind : kTrackKinds) {
            for (const auto* sequence : sequences_of(segments[i].sequence_list, kind)) {
                const types::ImfUuid& track = sequence->track_id;
                present[i].insert(track);
                // A track's name comes from its first segment; if the same Id appears under
                // several kinds there, the last kind visited wins.
                auto [it, inserted] = tracks.try_emplace(track, Track{element_name(kind), i});
                if (inserted) {
                    first_seen.push_back(track);
                } else if (it->second.first_segment == i) {
                    it->second.name = element_name(kind);
                }
            }
        }
    }
    // One finding per missing track-and-segment pair, ordered by first appearance in the CPL, then
    // by segment.
    for (const auto& track : first_seen) {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (present[i].contains(track)) continue;
            context.add(IssueSeverity::Error, Category::Structure,
                        CoreCheck::VirtualTrackContinuity,
                        fmt::format("{} virtual track '{}' is missing from segment {} but is "
                                    "present in other segments; a virtual track shall be present "
                                    "in every segment",
                                    tracks.at(track).name, track, i + 1),
                        context.at_segment(i));
        }
    }
}

// The first rate seen per TrackId, across all segments, is the reference; each later resource with
// another rate is reported against that first one, and resources without any rate are skipped.
void check_virtual_track_edit_rates(CheckContext& context) {
    const auto& cpl = context.cpl;
    std::map<types::ImfUuid, types::EditRate> first_rate;
    const auto& segments = cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (SequenceKind kind : kTrackKinds) {
            for (const auto* sequence : sequences_of(segments[i].sequence_list, kind)) {
                for (const auto& resource : sequence->resource_list.resource) {
                    const auto rate = effective_edit_rate(cpl, resource);
                    if (!rate) continue;
                    const auto [it, inserted] = first_rate.try_emplace(sequence->track_id, *rate);
                    if (inserted || it->second == *rate) continue;
                    context.add(
                        IssueSeverity::Error, Category::Timing, CoreCheck::VirtualTrackEditRate,
                        fmt::format("{} virtual track '{}': resource {} has EditRate {}/{} but "
                                    "earlier resources have {}/{}; all resources in a virtual "
                                    "track shall have the same edit rate",
                                    element_name(kind), sequence->track_id, resource.id,
                                    rate->numerator, rate->denominator, it->second.numerator,
                                    it->second.denominator),
                        context.at_segment(i));
                }
            }
        }
    }
}

// Seconds of a sequence; none when a resource has no edit rate.
std::optional<double> sequence_seconds(const cpl::CompositionPlaylist& cpl,
                                       const cpl::SequenceFields& sequence) {
    // A zero rate part skips the resource. E.g. 48 units at 24/1 with RepeatCount 2 add 48 ÷ 24 ×
    // 2 = 4 s.
    double seconds = 0.0;
    for (const auto& resource : sequence.resource_list.resource) {
        const auto rate = effective_edit_rate(cpl, resource);
        if (!rate) return std::nullopt;
        if (rate->numerator == 0 || rate->denominator == 0) continue;
        const double duration = resource.source_duration
                                    ? static_cast<double>(*resource.source_duration)
                                    : static_cast<double>(resource.intrinsic_duration) -
                                          static_cast<double>(resource.entry_point.value_or(0));
        const std::uint64_t repeat = play_count(resource);
        const double per_second =
            static_cast<double>(rate->numerator) / static_cast<double>(rate->denominator);
        seconds += duration / per_second * static_cast<double>(repeat);
    }
    return seconds;
}

// Within each segment, every sequence with a known duration is compared against the first such
// sequence; a differing first track therefore yields one finding for each other track.
void check_equal_track_durations(CheckContext& context) {
    const auto& segments = context.cpl.segment_list.segment;
    struct Entry {
        std::string track;
        std::string_view name;
        double seconds;
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::vector<Entry> entries;
        for (SequenceKind kind : kTypedKinds) {
            for (const auto* sequence : sequences_of(segments[i].sequence_list, kind)) {
                const auto seconds = sequence_seconds(context.cpl, *sequence);
                if (!seconds) continue;
                // The track is shown by the first 8 characters of its UUID text.
                entries.push_back({types::to_string(sequence->track_id).substr(0, 8),
                                   display_name(kind), *seconds});
            }
        }
        // A segment needs at least two timed sequences for a comparison.
        if (entries.size() < 2) continue;
        const Entry& first = entries.front();
        for (std::size_t k = 1; k < entries.size(); ++k) {
            const Entry& entry = entries[k];
            // The tolerance is 1 ms, so 10.0005 s against 10.0 s passes; written as a negated
            // comparison, a NaN difference is not reported.
            if (!(std::abs(entry.seconds - first.seconds) > 0.001)) continue;
            context.add(IssueSeverity::Error, Category::Timing, CplCheck::SegmentDuration,
                        fmt::format("Segment {} {} track {}: duration {:.3f}s differs from {} "
                                    "track {}: duration {:.3f}s — all virtual tracks in a segment "
                                    "shall have equal duration",
                                    i + 1, entry.name, entry.track, entry.seconds, first.name,
                                    first.track, first.seconds),
                        context.at_segment(i));
        }
    }
}

}  // namespace

// Adds n/d through the least common multiple of the two denominators, then reduces. E.g. 1/2 + 1/3
// gives 5/6; adding 1/6 then gives 6/6, reduced to 1/1.
void SaturatingFraction::add(std::uint64_t n, std::uint64_t d) {
    const std::uint64_t g = std::gcd(denominator, d);
    const std::uint64_t lcm = saturating_mul(denominator / g, d);
    numerator =
        saturating_add(saturating_mul(numerator, lcm / denominator), saturating_mul(n, lcm / d));
    denominator = lcm;
    const std::uint64_t common = std::gcd(numerator, denominator);
    if (common > 1) {
        numerator /= common;
        denominator /= common;
    }
}

// The call order below fixes the order of the findings; the schema check must run first because
// its parsed text feeds the Resource-Id check.
void validate_core_structure(const cpl::CompositionPlaylist& cpl, diagnostics::CoreCodeFn core_code,
                             std::vector<diagnostics::ValidationIssue>& findings) {
    // The core table comes from the caller, while the CPL table follows the CPL's own namespace.
    CheckContext context{cpl, core_code, cpl_code_table(cpl.namespace_), findings};
    std::optional<xml::Document> parsed_text = check_schema(context);
    check_composition_timecode(context);
    check_content_kind(context);
    check_source_encodings(context);
    check_descriptor_list_not_empty(context);
    check_content_versions(context);
    check_content_version_ids_unique(context);
    check_locale_languages(context);
    check_track_ids_unique(context);
    check_segment_edit_units(context);
    check_marker_offsets(context);
    check_marker_labels(context);
    check_segment_ids_unique(context);
    check_descriptor_ids_unique(context);
    check_resource_ids_unique(context, parsed_text ? &*parsed_text : nullptr);
    // Frees the parsed document once its only user here has run, before the remaining checks.
    parsed_text.reset();
    check_resources(context);
    check_virtual_track_continuity(context);
    check_virtual_track_edit_rates(context);
    check_wave_pcm_descriptors(context);
    check_timed_text_descriptors(context);
    check_equal_track_durations(context);
    check_signature_notice(context);
    check_unreferenced_descriptors(context);
}

}  // namespace pelvane::constraints
