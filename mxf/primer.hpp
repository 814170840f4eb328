// The primer pack of the header metadata (ST 377-1): the table from two-byte local tags to the
// labels of the items that the local sets carry.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>

#include "mxf/error.hpp"
#include "mxf/ul.hpp"

namespace pelvane::mxf {

inline constexpr Ul kPrimerPackKey{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01,
                                    0x02, 0x01, 0x01, 0x05, 0x01, 0x00}};

struct PrimerPack {
    std::unordered_map<std::uint16_t, Ul> tags;

    std::optional<Ul> find(std::uint16_t tag) const {
        auto it = tags.find(tag);
        if (it == tags.end()) return std::nullopt;
        return it->second;
    }
};

// Item count, item size (not used), then count entries of a tag and a label; a repeated tag
// replaces the earlier entry. A value that ends early fails: a count or tag cut short as a
// KLV I/O error, a label cut short as an I/O error. The count reserves nothing.
std::expected<PrimerPack, MxfError> decode_primer_pack(std::span<const std::uint8_t> value);

}  // namespace pelvane::mxf
