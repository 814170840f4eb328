// The CPL model is written in the IMF value types; inside the model's namespace they are named
// without qualification.
#pragma once

#include "core/types/types.hpp"

namespace pelvane::cpl {
using namespace pelvane::types;
}  // namespace pelvane::cpl
