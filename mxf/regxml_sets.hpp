// The header-metadata sets the RegXML writer reads.
#pragma once

#if __has_include("mxf/local_set.hpp")
#include "mxf/local_set.hpp"
#else
#include <cstdint>
#include <vector>

#include "mxf/auid.hpp"

namespace pelvane::mxf {
struct LocalItem {
    Auid key;
    std::vector<std::uint8_t> value;
};
struct LocalSet {
    Auid key;
    std::vector<LocalItem> items;
};
}  // namespace pelvane::mxf
#endif

#include <unordered_map>

namespace pelvane::mxf {
using InstanceMap = std::unordered_map<Auid, LocalSet>;
}
