// LocalSet: one header-metadata set (ST 377-1 local set coding: two-byte tags, two-byte
// lengths), its items keyed by the labels the primer pack gives their tags.
//   auto set = decode_local_set(triplet.key, triplet.value, primer);
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "mxf/auid.hpp"
#include "mxf/error.hpp"
#include "mxf/primer.hpp"

namespace pelvane::mxf {

struct LocalItem {
    Auid key;  // UL form: the item's label from the primer pack
    std::vector<std::uint8_t> value;

    friend bool operator==(const LocalItem&, const LocalItem&) = default;
};

// Copies are deep; a copy compares equal to its source.
struct LocalSet {
    Auid key;
    std::vector<LocalItem> items;  // in the order of the set's value; a repeated tag repeats

    // The first item with this key, or null.
    const LocalItem* find(const Auid& item_key) const;

    friend bool operator==(const LocalSet&, const LocalSet&) = default;
};

// A tag, length or value cut short is a KLV I/O error; a tag the primer lacks UnknownLocalTag.
std::expected<LocalSet, KlvError> decode_local_set(const Auid& key,
                                                   std::span<const std::uint8_t> value,
                                                   const PrimerPack& primer);

}  // namespace pelvane::mxf
