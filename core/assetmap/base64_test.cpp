// Strict Base64: canonical padding, zero trailing bits, and which offset an error names.
#include "core/assetmap/base64.hpp"

#include <gtest/gtest.h>

namespace pelvane::assetmap {
namespace {

// In "/w==", '/' is 63 and 'w' is 48. That gives the bits 11111111 and then four zero bits, hence
// the single byte 0xFF. Empty text decodes to an empty vector.
TEST(Base64, DecodesCanonicalText) {
    EXPECT_EQ(decode_base64(""), std::vector<std::uint8_t>{});
    EXPECT_EQ(decode_base64("/w=="), (std::vector<std::uint8_t>{0xFF}));
    EXPECT_EQ(decode_base64("+/8="), (std::vector<std::uint8_t>{0xFB, 0xFF}));
    EXPECT_EQ(decode_base64("AQIDBA=="), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Offsets count from the start of the whole text, not from the tail quad. In "A\nAAAAA\n" the
// first quad already fails at offset 1, before the trailing line feed is looked at.
TEST(Base64, RejectsWithTheOffendingPosition) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"AA==AAAA", "Invalid symbol 61, offset 2."},  // padding before the last quad
             {"AAA=A", "Invalid symbol 61, offset 3."},
             {"AA=A", "Invalid symbol 61, offset 2."},  // a symbol after padding names the padding
             {"A===", "Invalid symbol 61, offset 1."},
             {"AAAA-AAA", "Invalid symbol 45, offset 4."},
             {"AAAAA", "Invalid input length: 5"},
             {"AAAA\n", "Invalid symbol 10, offset 4."},
             {"A\nAAAAA\n", "Invalid symbol 10, offset 1."},
             {"AA", "Invalid padding"},
             {"AAA", "Invalid padding"},
             {"AA=", "Invalid padding"},
             {"/x==", "Invalid last symbol 120, offset 1."},
             {"AAB=", "Invalid last symbol 66, offset 2."},
         }) {
        auto decoded = decode_base64(c.text);
        // ASSERT ends the test at any case that decodes successfully, so error() is only read from
        // a failed result.
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error(), c.message) << c.text;
    }
}

}  // namespace
}  // namespace pelvane::assetmap
