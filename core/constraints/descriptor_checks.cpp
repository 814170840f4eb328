// Essence-descriptor checks of the core validators. Identifiers are compared in their display
// form, so "urn:uuid:" prefixes and upper-case digits resolve alike.
#include "core/constraints/descriptor_checks.hpp"

#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/types/text.hpp"
#include "xml/parser.hpp"

namespace pelvane::constraints {

using diagnostics::Category;
using diagnostics::CoreCheck;
using diagnostics::CplCheck;
using diagnostics::IssueSeverity;

namespace {

// Builds the set of descriptor Ids in to_string form, which is the same form
// check_source_encodings and check_unreferenced_descriptors give each SourceEncoding, so a lookup
// compares like with like. An absent list yields an empty set, and duplicate Ids collapse into one
// entry.
std::set<std::string> descriptor_ids(const cpl::CompositionPlaylist& cpl) {
    std::set<std::string> ids;
    if (!cpl.essence_descriptor_list) return ids;
    for (const auto& descriptor : cpl.essence_descriptor_list->essence_descriptor) {
        ids.insert(types::to_string(descriptor.id));
    }
    return ids;
}

// Tests only the first character, by its value against A-Z and a-z. Empty text is false. For
// example "en" and "fr-CA" pass, while "1x" fails, and so does any byte outside those two ranges.
bool starts_with_ascii_letter(std::string_view text) {
    if (text.empty()) return false;
    const char c = text.front();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Drops any prefix that xml::split_qname finds. With namespace processing off below, names arrive
// as written, so a prefixed and an unprefixed element name compare alike.
std::string_view local_name(std::string_view name) {
    return xml::split_qname(name).local;
}

// The SourceEncoding of every Resource in the CPL text, in any sequence element: the model keeps
// only the eight sequence kinds of ST 2067-3, and a descriptor used by another kind (the
// ST 2067-203 MGA S-ADM sequence, for one) is still referenced. Comments do not count.
std::set<std::string> source_encodings_in_text(const cpl::SharedText& text) {
    std::set<std::string> out;
    xml::ParserOptions options;
    // Namespace processing is off, so elements are matched by their local name alone, whatever
    // namespace or prefix they carry.
    options.namespace_processing = false;
    auto document = xml::Parser::parse(options, text.shared());
    // Text that does not parse yields an empty set, so every descriptor that the model leaves
    // unused is then reported as dangling.
    if (!document) return out;
    // Walks every node id in order. Nodes for which element() gives nullptr, such as those that
    // are not elements, are skipped along with every element not named SourceEncoding.
    for (xml::NodeId id = 0; id < document->size(); ++id) {
        const xml::Element* element = document->element(id);
        if (element == nullptr || local_name(element->name.local_name) != "SourceEncoding") {
            continue;
        }
        // Only a SourceEncoding whose direct parent is a Resource counts. One at the root, with no
        // parent, or under any other element is ignored.
        const auto parent = document->nodes()[id].parent;
        const xml::Element* resource = parent ? document->element(*parent) : nullptr;
        if (resource == nullptr || local_name(resource->name.local_name) != "Resource") continue;
        // Surrounding whitespace is trimmed before parsing, so a value such as " urn:uuid:… "
        // still resolves. A value that does not parse as an ImfUuid is dropped without a finding.
        // Kept values are stored in to_string form to match descriptor_ids.
        if (auto uuid = types::ImfUuid::parse(types::trim(document->text_content_deep(id)))) {
            out.insert(types::to_string(*uuid));
        }
    }
    return out;
}

}  // namespace

// For each segment i, each typed sequence kind and each sequence of that kind, every resource j
// that carries a SourceEncoding is resolved. Resources without one are not checked here. The index
// j restarts in each sequence, so two sequences can both report "resource 0". The location passes
// i and j to at_resource.
void check_source_encodings(CheckContext& context) {
    const auto& cpl = context.cpl;
    // The Id set is built once and shared by every resource lookup. It is empty when the list is
    // absent, but that case takes the first branch before any lookup.
    const std::set<std::string> ids = descriptor_ids(cpl);
    const auto& segments = cpl.segment_list.segment;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (SequenceKind kind : kTypedKinds) {
            for (const auto* sequence : sequences_of(segments[i].sequence_list, kind)) {
                const auto& resources = sequence->resource_list.resource;
                for (std::size_t j = 0; j < resources.size(); ++j) {
                    if (!resources[j].source_encoding) continue;
                    const std::string encoding = types::to_string(*resources[j].source_encoding);
                    // An absent list gives each resource its own NoEssenceDescriptorList error, so
                    // a CPL with an image and an audio resource draws two. Only when the list
                    // exists is the Id looked up.
                    if (!cpl.essence_descriptor_list) {
                        context.add(IssueSeverity::Error, Category::Reference,
                                    CplCheck::SourceEncodingNoEssenceDescriptorList,
                                    fmt::format("{} resource {}: SourceEncoding '{}' present but "
                                                "EssenceDescriptorList is absent",
                                                typed_name(kind), j, encoding),
                                    context.at_resource(i, j));
                    } else if (!ids.contains(encoding)) {
                        context.add(IssueSeverity::Error, Category::Reference,
                                    CplCheck::SourceEncodingUnresolved,
                                    fmt::format("{} resource {}: SourceEncoding '{}' does not "
                                                "match any EssenceDescriptor Id",
                                                typed_name(kind), j, encoding),
                                    context.at_resource(i, j));
                    }
                }
            }
        }
    }
}

// Reports only a list that is present but has no entries. An absent list returns here without a
// finding and is left to the SourceEncoding checks.
void check_descriptor_list_not_empty(CheckContext& context) {
    const auto& list = context.cpl.essence_descriptor_list;
    if (!list || !list->essence_descriptor.empty()) return;
    context.add(IssueSeverity::Error, Category::Structure, CplCheck::EssenceDescriptorListEmpty,
                "EssenceDescriptorList is present but contains no EssenceDescriptors",
                context.at_cpl());
}

// Only the five fixed-layout group kinds have a count: 5.1 gives 6, 7.1 and 7.1 DS give 8, stereo
// gives 2 and mono gives 1. Every other kind, for example Iab, Lfe or Other, yields 0, which
// callers read as "nothing to compare".
std::uint32_t expected_channel_count(const types::McaTagSymbol& symbol) {
    using Kind = types::McaTagSymbol::Kind;
    switch (symbol.kind) {
        case Kind::Sg51:
            return 6;
        case Kind::Sg71:
            return 8;
        case Kind::Sg71Ds:
            return 8;
        case Kind::SgSt:
            return 2;
        case Kind::SgMono:
            return 1;
        default:
            return 0;
    }
}

// Runs the rules in a fixed order for each descriptor that has a WAVE PCM part. From ChannelCount
// onward, the first failing rule ends that descriptor with continue, so it draws at most one of
// those findings. The sample-rate warning comes before them and does not stop the later checks.
void check_wave_pcm_descriptors(CheckContext& context) {
    if (!context.cpl.essence_descriptor_list) return;
    for (const auto& descriptor : context.cpl.essence_descriptor_list->essence_descriptor) {
        if (!descriptor.wave_pcm_descriptor) continue;
        const auto& wave = *descriptor.wave_pcm_descriptor;
        const std::string id = types::to_string(descriptor.id);
        const auto location = context.at_descriptor(descriptor.id);
        // Fixes the Audio category and the descriptor path for every finding of this descriptor,
        // so each rule below passes only a severity, a code and a message.
        auto add = [&](IssueSeverity severity, CoreCheck check, std::string message) {
            context.add(severity, Category::Audio, check, std::move(message), location);
        };

        // Either rate field is enough. A descriptor with neither still goes on to the ChannelCount
        // rule, so it can draw both findings.
        if (!wave.audio_sample_rate && !wave.sample_rate) {
            add(IssueSeverity::Warning, CoreCheck::AudioSampleRate,
                fmt::format("WAVEPCMDescriptor {} has no AudioSampleRate or SampleRate", id));
        }
        if (!wave.channel_count) {
            add(IssueSeverity::Warning, CoreCheck::ChannelCount,
                fmt::format("WAVEPCMDescriptor {} has no ChannelCount", id));
            continue;
        }
        const std::uint32_t channels = *wave.channel_count;
        // An explicit zero is an Error, while a missing count is only a Warning. Either one ends
        // the checks for this descriptor.
        if (channels == 0) {
            add(IssueSeverity::Error, CoreCheck::ChannelCount,
                fmt::format("WAVEPCMDescriptor {} has ChannelCount of 0", id));
            continue;
        }
        if (!wave.sub_descriptors) {
            add(IssueSeverity::Warning, CoreCheck::MCASubDescriptors,
                fmt::format("WAVEPCMDescriptor {} ({} channels) has no SubDescriptors; MCA labels "
                            "are recommended for audio channel identification",
                            id, channels));
            continue;
        }
        const auto& group = wave.sub_descriptors->soundfield_group_label_sub_descriptor;
        if (!group) {
            add(IssueSeverity::Warning, CoreCheck::SoundfieldGroup,
                fmt::format("WAVEPCMDescriptor {} ({} channels) has SubDescriptors but no "
                            "SoundfieldGroupLabelSubDescriptor",
                            id, channels));
            continue;
        }
        if (!group->mca_tag_symbol) {
            add(IssueSeverity::Warning, CoreCheck::MCATagSymbol,
                fmt::format("SoundfieldGroupLabelSubDescriptor for {} is missing MCATagSymbol",
                            id));
            continue;
        }
        // Worked example: with 2 channels and a sg51 symbol, expected is 6, which gives an Error.
        // With 6 channels and sg51 there is no finding. With LFE, expected is 0, so the comparison
        // is skipped.
        const std::uint32_t expected = expected_channel_count(*group->mca_tag_symbol);
        if (expected != 0 && expected != channels) {
            add(IssueSeverity::Error, CoreCheck::SoundfieldChannelCount,
                fmt::format("WAVEPCMDescriptor {} has ChannelCount {} but MCATagSymbol '{}' "
                            "expects {} channels",
                            id, channels, *group->mca_tag_symbol, expected));
        }
    }
}

// Each DCTimedTextDescriptor is checked for a SampleRate and then for every language tag on its
// own, so one descriptor can draw several warnings. The else-if means an empty tag gets only the
// empty-tag warning and never the malformed one as well.
void check_timed_text_descriptors(CheckContext& context) {
    if (!context.cpl.essence_descriptor_list) return;
    for (const auto& descriptor : context.cpl.essence_descriptor_list->essence_descriptor) {
        if (!descriptor.dc_timed_text_descriptor) continue;
        const auto& text = *descriptor.dc_timed_text_descriptor;
        const std::string id = types::to_string(descriptor.id);
        const auto location = context.at_descriptor(descriptor.id);
        if (!text.sample_rate) {
            context.add(IssueSeverity::Warning, Category::Subtitle, CoreCheck::TimedTextSampleRate,
                        fmt::format("DCTimedTextDescriptor {}: SampleRate is missing; should be "
                                    "present for frame-accurate subtitle timing",
                                    id),
                        location);
        }
        // Only the first character of each tag is examined: "fr-CA" passes and "1x" is flagged.
        // Duplicate tags are not detected.
        for (const auto& tag : text.rfc5646_language_tag_list) {
            if (tag.value.empty()) {
                context.add(IssueSeverity::Warning, Category::Subtitle,
                            CoreCheck::TimedTextEmptyLanguageTag,
                            fmt::format("DCTimedTextDescriptor {}: empty language tag in "
                                        "RFC5646LanguageTagList",
                                        id),
                            location);
            } else if (!starts_with_ascii_letter(tag.value)) {
                context.add(IssueSeverity::Warning, Category::Subtitle,
                            CoreCheck::TimedTextMalformedLanguageTag,
                            fmt::format("DCTimedTextDescriptor {}: language tag '{}' does not "
                                        "start with an ASCII letter (RFC 5646 primary subtag)",
                                        id, tag.value),
                            location);
            }
        }
    }
}

// The notice depends only on the CPL's namespace. Any Imf2016 CPL gets one Info finding, whether
// or not it carries Signer or Signature flags, and any other namespace gets none.
void check_signature_notice(CheckContext& context) {
    if (!context.cpl.namespace_.is<cpl::CplNamespace::Imf2016>()) return;
    context.add(IssueSeverity::Info, Category::Security, CoreCheck::DigitalSignature,
                "Digital signature validation (ST 2067-2 §8) is not currently performed; "
                "Signer/Signature XML elements are not parsed",
                context.at_cpl());
}

// Runs in two passes. First it gathers every SourceEncoding of the typed sequences across all
// segments. Then each descriptor whose Id is missing from that set is looked for in the raw CPL
// text before being reported. With no segments, every descriptor is dangling. Each finding is
// placed at the CPL, not at the descriptor.
void check_unreferenced_descriptors(CheckContext& context) {
    const auto& cpl = context.cpl;
    if (!cpl.essence_descriptor_list) return;
    std::set<std::string> used;
    for (const auto& segment : cpl.segment_list.segment) {
        for (SequenceKind kind : kTypedKinds) {
            for (const auto* sequence : sequences_of(segment.sequence_list, kind)) {
                for (const auto& resource : sequence->resource_list.resource) {
                    if (resource.source_encoding) {
                        used.insert(types::to_string(*resource.source_encoding));
                    }
                }
            }
        }
    }
    std::optional<std::set<std::string>> in_text;  // read only when the model leaves one unused
    for (const auto& descriptor : cpl.essence_descriptor_list->essence_descriptor) {
        const std::string id = types::to_string(descriptor.id);
        if (used.contains(id)) continue;
        // The raw text is parsed at most once, at the first unused descriptor, and not at all when
        // every descriptor is used. Once filled, even with an empty set for a missing source_xml,
        // the optional is not refilled for later descriptors.
        if (!in_text) {
            in_text = cpl.source_xml ? source_encodings_in_text(*cpl.source_xml)
                                     : std::set<std::string>{};
        }
        if (in_text->contains(id)) continue;
        context.add(IssueSeverity::Error, Category::Reference, CoreCheck::DanglingEssenceDescriptor,
                    fmt::format("EssenceDescriptor {} is present in EssenceDescriptorList but not "
                                "referenced by any Resource's SourceEncoding (ST 2067-2 §6.4.2)",
                                id),
                    context.at_cpl());
    }
}

}  // namespace pelvane::constraints
