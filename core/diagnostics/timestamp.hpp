// RFC 3339 UTC timestamps as reports write them: "+00:00" offset, fraction only when non-zero.
#pragma once

#include <chrono>
#include <string>

namespace pelvane::diagnostics {

// E.g. 2025-03-04T05:06:07+00:00, ...07.120+00:00, ...07.000123+00:00, ...07.123456789+00:00.
// A time before the Unix epoch is a broken invariant: the process aborts with
// "system time before Unix epoch".
std::string format_rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace pelvane::diagnostics
