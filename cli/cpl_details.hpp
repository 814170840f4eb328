// The facts the `cpl` command prints about one CPL, and their text form.
#pragma once

#include "core/cpl/composition_playlist.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelvane::cli {

struct CplDetails {
    std::string id;
    std::string title;
    std::string kind;
    std::string issue_date;
    std::optional<std::string> annotation;
    std::optional<std::string> issuer;
    std::optional<std::string> creator;
    std::optional<std::string> content_originator;
    std::vector<std::string> content_versions;
    // Segment Id and its number of main image, main audio and subtitles sequences.
    std::vector<std::pair<std::string, std::size_t>> segments;
};

CplDetails cpl_details_from(const cpl::CompositionPlaylist& cpl);

std::string format_cpl_details(const CplDetails& details);

}  // namespace pelvane::cli
