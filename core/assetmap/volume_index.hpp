// VOLINDEX.xml (ST 429-9): the volume number of a package.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "core/assetmap/error.hpp"
#include "core/bind/read_options.hpp"

namespace pelvane::assetmap {

struct VolumeIndex {
    std::uint32_t index = 1;

    friend bool operator==(const VolumeIndex&, const VolumeIndex&) = default;
};

// The root's `Index` (required, unsigned 32-bit); no range check. `observations` (optional)
// collects the text standing where only elements belong, a root in none of the asset map's
// namespaces and the members outside the root's namespace.
std::expected<VolumeIndex, VolindexError> read_volume_index(
    std::string_view text, bind::Observations* observations = nullptr);

}  // namespace pelvane::assetmap
