// The optional strict structure checks of the CPL reader.
#pragma once

#include <optional>
#include <string>
#include "core/cpl/value_types.hpp"

#include "core/cpl/timeline.hpp"

namespace pelvane::cpl {

// The first violation: no segment at all, or a segment (zero-based, in document order) whose
// eight sequence lists, markers included, are all empty.
std::optional<std::string> check_strict_structure(const SegmentList& segments);

}  // namespace pelvane::cpl
