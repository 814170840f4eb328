// CPL details: header facts, content versions and the segment outline.
#include "cli/cpl_details.hpp"

#include <fmt/core.h>

namespace pelvane::cli {
namespace {

std::optional<std::string> text_of(const std::optional<types::LanguageString>& value) {
    if (!value) return std::nullopt;
    return value->text;
}

}  // namespace

CplDetails cpl_details_from(const cpl::CompositionPlaylist& cpl) {
    CplDetails details;
    details.id = types::to_string(cpl.id);
    details.title = cpl.content_title.text;
    details.kind = types::to_string(cpl.content_kind.value);
    details.issue_date = cpl.issue_date;
    details.annotation = text_of(cpl.annotation);
    details.issuer = text_of(cpl.issuer);
    details.creator = text_of(cpl.creator);
    details.content_originator = text_of(cpl.content_originator);
    if (cpl.content_version_list) {
        for (const auto& version : cpl.content_version_list->content_version) {
            details.content_versions.push_back(version.id);
        }
    }
    for (const auto& segment : cpl.segment_list.segment) {
        const auto& sequences = segment.sequence_list;
        details.segments.emplace_back(types::to_string(segment.id),
                                      sequences.main_image_sequence.size() +
                                          sequences.main_audio_sequence.size() +
                                          sequences.subtitles_sequence.size());
    }
    return details;
}

std::string format_cpl_details(const CplDetails& details) {
    std::string out = "CPL Details\n===========\n";
    out += fmt::format("ID: {}\n", details.id);
    out += fmt::format("Title: {}\n", details.title);
    out += fmt::format("Kind: {}\n", details.kind);
    out += fmt::format("Issue Date: {}\n", details.issue_date);
    if (details.annotation) out += fmt::format("Annotation: {}\n", *details.annotation);
    if (details.issuer) out += fmt::format("Issuer: {}\n", *details.issuer);
    if (details.creator) out += fmt::format("Creator: {}\n", *details.creator);
    if (details.content_originator) {
        out += fmt::format("Content Originator: {}\n", *details.content_originator);
    }
    if (!details.content_versions.empty()) {
        out += "\nContent Versions:\n";
        for (const auto& version : details.content_versions)
            out += fmt::format("  - {}\n", version);
    }
    out += fmt::format("\nSegments: {}\n", details.segments.size());
    for (std::size_t i = 0; i < details.segments.size(); ++i) {
        out += fmt::format("  Segment {}: {} ({} sequences)\n", i + 1, details.segments[i].first,
                           details.segments[i].second);
    }
    return out;
}

}  // namespace pelvane::cli
