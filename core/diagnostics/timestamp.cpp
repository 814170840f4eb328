// Proleptic Gregorian UTC formatting of a time since the Unix epoch.
#include "core/diagnostics/timestamp.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace pelvane::diagnostics {

std::string format_rfc3339_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // A negative count aborts before any formatting, so every later step works with a non-negative
    // count of nanoseconds.
    const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
    if (since_epoch.count() < 0) {
        std::fputs("system time before Unix epoch\n", stderr);
        std::abort();
    }
    const auto secs = duration_cast<seconds>(since_epoch);
    // The remainder is always 0..999,999,999 because the count is non-negative and the cast to
    // seconds truncates.
    const auto nanos = (since_epoch - secs).count();
    // Flooring to days gives UTC midnight, so the difference passed to hh_mm_ss is a time of day
    // of 0..86399 seconds.
    const sys_days day = floor<days>(sys_seconds(secs));
    const year_month_day date(day);
    const hh_mm_ss clock(sys_seconds(secs) - day);

    const int year = static_cast<int>(date.year());
    std::string out =
        year >= 0 && year <= 9999 ? fmt::format("{:04d}", year) : fmt::format("{:+05d}", year);
    out += fmt::format("-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
    if (nanos != 0) {
        // Zeros are dropped in groups of three: 120,000,000 ns prints ".120" and 123,000 ns prints
        // ".000123".
        if (nanos % 1'000'000 == 0) {
            out += fmt::format(".{:03d}", nanos / 1'000'000);
        } else if (nanos % 1'000 == 0) {
            out += fmt::format(".{:06d}", nanos / 1'000);
        } else {
            out += fmt::format(".{:09d}", nanos);
        }
    }
    out += "+00:00";
    return out;
}

}  // namespace pelvane::diagnostics
