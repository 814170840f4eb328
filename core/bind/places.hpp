// A bounded record of places in one document read: the first few kept, every one counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelvane::bind {

// The places of one kind in document order: the first `limit` are kept, all are counted.
template <typename Place>
struct Places {
    std::size_t limit = SIZE_MAX;
    std::vector<Place> kept;
    std::size_t count = 0;

    // Counts one more place; true when it is among those kept, so that the caller builds its
    // entry only then.
    bool count_place() { return count++ < limit; }
};

}  // namespace pelvane::bind
