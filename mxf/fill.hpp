// KLV fill items (ST 336), which pad between triplets and carry nothing.
#pragma once

#include "mxf/auid.hpp"
#include "mxf/stream.hpp"
#include "mxf/ul.hpp"

namespace pelvane::mxf {

inline constexpr Ul kFillKey{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02,
                              0x10, 0x01, 0x00, 0x00, 0x00}};

// A UL-form key equal to the fill key in all bytes but the version byte; a UUID is never fill.
inline bool is_fill_key(const Auid& key) {
    return key.is_ul_matching(kFillKey, Ul::kIgnoreVersion);
}
inline bool is_fill_item(const KlvTriplet& triplet) {
    return is_fill_key(triplet.key);
}

}  // namespace pelvane::mxf
