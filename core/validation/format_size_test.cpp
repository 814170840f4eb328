/*
 * Pins format_size's thresholds at powers of 1024 and its rounding. 1536 and 2560 bytes, which are
 * 1.5 and 2.5 KiB, both give "2KB" because halves round to even. One byte below a unit stays in
 * the smaller unit, for example "1024KB".
 */
#include "core/validation/format_size.hpp"

#include <gtest/gtest.h>

namespace pelvane::validation {
namespace {

TEST(FormatSize, UnitsAndRoundingHalfToEven) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1536, "2KB"},
        {2560, "2KB"},
        {1048575, "1024KB"},
        {1048576, "1MB"},
        {5 * 1048576 / 2, "2MB"},
        {1073741823, "1024MB"},
        {1073741824, "1.0GB"},
        {1073741824ULL * 5 / 4, "1.2GB"},
        {1073741824ULL * 1000, "1000.0GB"},
        {18446744073709551615ULL, "17179869184.0GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace pelvane::validation
