// What the text reports read of the package model: counts, the asset map Id and the CPLs with
// the asset-map Ids they are filed under, in the model's own order.
#pragma once

#include "core/cpl/composition_playlist.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace pelvane::cli {

struct ReportPackage {
    bool asset_map_read = true;  // false for the stand-in of a package that could not be loaded
    types::ImfUuid asset_map_id;
    std::size_t asset_count = 0;
    std::size_t pkl_count = 0;
    std::size_t scm_count = 0;
    std::vector<std::pair<types::ImfUuid, const cpl::CompositionPlaylist*>> cpls;
};

}  // namespace pelvane::cli
