// The header-metadata sets the RegXML writer reads, and their index by InstanceUID.
#pragma once

#include <unordered_map>

#include "mxf/local_set.hpp"

namespace pelvane::mxf {
using InstanceMap = std::unordered_map<Auid, LocalSet>;
}
