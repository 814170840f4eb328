// The primer pack of the header metadata (ST 377-1): the table from two-byte local tags to the
// labels of the items that the local sets carry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "mxf/error.hpp"
#include "mxf/ul.hpp"

namespace pelvane::mxf {

inline constexpr Ul kPrimerPackKey{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01,
                                    0x02, 0x01, 0x01, 0x05, 0x01, 0x00}};

// Sorted by tag, each tag once: a flat table, as small as the pack's own entries.
struct PrimerPack {
    struct Entry {
        std::uint16_t tag = 0;
        Ul label;
    };
    std::vector<Entry> entries;

    const Ul* label(std::uint16_t tag) const {
        auto it = std::ranges::lower_bound(entries, tag, {}, &Entry::tag);
        return it != entries.end() && it->tag == tag ? &it->label : nullptr;
    }
    std::optional<Ul> find(std::uint16_t tag) const {
        const Ul* found = label(tag);
        if (!found) return std::nullopt;
        return *found;
    }
};

// Item count, item size (not used), then count entries of a tag and a label; a repeated tag
// replaces the earlier entry. A value that ends early fails: a count or tag cut short as a
// KLV I/O error, a label cut short as an I/O error. The count reserves nothing.
std::expected<PrimerPack, MxfError> decode_primer_pack(std::span<const std::uint8_t> value);

}  // namespace pelvane::mxf
