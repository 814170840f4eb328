// CPL details: header facts, content versions and the segment outline.
#include "cli/cpl_details.hpp"

#include "xml/quote.hpp"

#include <fmt/core.h>

namespace pelvane::cli {
namespace {

// Only the text is kept and the language tag is dropped. An absent value stays absent, so
// format_cpl_details leaves out that line rather than printing it empty.
std::optional<std::string> text_of(const std::optional<types::LanguageString>& value) {
    if (!value) return std::nullopt;
    return value->text;
}

}  // namespace

// The Id and the kind go through types::to_string. A default CPL therefore shows "Kind: unknown",
// and its Id prints in lower case without the urn:uuid: prefix.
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
    // Only each version's id is kept. An absent list leaves the vector empty, and no "Content
    // Versions" block is printed.
    if (cpl.content_version_list) {
        for (const auto& version : cpl.content_version_list->content_version) {
            details.content_versions.push_back(version.id);
        }
    }
    // Each segment counts only its main image, main audio and subtitles sequences. With 1 image, 2
    // audio, 1 IAB and 1 marker sequence the count is 3.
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
    // Every text but the counts comes from the CPL, so none may drive the terminal.
    using xml::escape_outside_text;
    // The heading and the four fixed lines are always written, even when their values are empty.
    std::string out = "CPL Details\n===========\n";
    out += fmt::format("ID: {}\n", escape_outside_text(details.id));
    out += fmt::format("Title: {}\n", escape_outside_text(details.title));
    out += fmt::format("Kind: {}\n", escape_outside_text(details.kind));
    out += fmt::format("Issue Date: {}\n", escape_outside_text(details.issue_date));
    // The generic lambda serves all four optional fields. An empty optional writes nothing, not
    // even the label.
    const auto optional_line = [&out](std::string_view label, const auto& value) {
        if (value) out += fmt::format("{}: {}\n", label, escape_outside_text(*value));
    };
    optional_line("Annotation", details.annotation);
    optional_line("Issuer", details.issuer);
    optional_line("Creator", details.creator);
    optional_line("Content Originator", details.content_originator);
    if (!details.content_versions.empty()) {
        out += "\nContent Versions:\n";
        for (const auto& version : details.content_versions) {
            out += fmt::format("  - {}\n", escape_outside_text(version));
        }
    }
    // The segment total is printed even when it is 0, which gives the "Segments: 0" line of a CPL
    // with no segments.
    out += fmt::format("\nSegments: {}\n", details.segments.size());
    // Segments are numbered from 1 in list order. Since Ids may repeat, the number is what tells
    // two lines apart.
    for (std::size_t i = 0; i < details.segments.size(); ++i) {
        out +=
            fmt::format("  Segment {}: {} ({} sequences)\n", i + 1,
                        escape_outside_text(details.segments[i].first), details.segments[i].second);
    }
    return out;
}

}  // namespace pelvane::cli
