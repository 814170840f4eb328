// The header-metadata sets the RegXML writer reads, and their index by InstanceUID.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "mxf/auid.hpp"
#include "mxf/local_set.hpp"

namespace pelvane::mxf {

// InstanceUID to the position of its set among the sets it was made of: no set is copied. A later
// set with the same InstanceUID replaces an earlier one; a set without a 16-byte InstanceUID
// (the first InstanceUID item counts) is not entered.
class InstanceMap {
  public:
    InstanceMap() = default;
    explicit InstanceMap(std::span<const LocalSet> sets);

    // The position of the set of that InstanceUID.
    std::optional<std::size_t> find(const Auid& instance) const;
    bool contains(const Auid& instance) const { return find(instance).has_value(); }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        Auid instance;
        std::size_t position = 0;
    };
    std::vector<Entry> entries_;  // sorted by InstanceUID, each once
};

// The sets a fragment is written from, and their index.
struct HeaderSets {
    std::span<const LocalSet> sets;
    const InstanceMap& instances;

    const LocalSet* find(const Auid& instance) const {
        const auto position = instances.find(instance);
        return position ? &sets[*position] : nullptr;
    }
};

}  // namespace pelvane::mxf
