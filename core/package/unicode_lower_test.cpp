// Full Unicode lower-casing: multi-code-point mappings, every UTF-8 length, ill-formed bytes and
// the final sigma.
#include "core/package/unicode_lower.hpp"

#include <gtest/gtest.h>

namespace pelvane::package {
namespace {

TEST(ToLowerFull, MapsEveryCodePointThroughTheFullMapping) {
    const struct {
        std::string text;
        std::string lower;
    } cases[] = {
        {"ASSETMAP.XML", "assetmap.xml"},
        {"\xC3\x84\xC3\x96", "\xC3\xA4\xC3\xB6"},          // ÄÖ
        {"\xC4\xB0", "i\xCC\x87"},                         // İ: two code points
        {"\xE1\xBA\x9E", "\xC3\x9F"},                      // ẞ -> ß
        {"\xE2\x84\xAA", "k"},                             // KELVIN SIGN -> k
        {"\xE1\xBE\x88", "\xE1\xBE\x80"},                  // ᾈ -> ᾀ
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},          // Deseret: four-byte form
        {"\xC3\x9F\xE6\x97\xA5", "\xC3\x9F\xE6\x97\xA5"},  // no mapping: unchanged
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},                                                 // stray and truncated bytes kept
        {"\xC0\x81\xED\xA0\x80Z", "\xC0\x81\xED\xA0\x80z"},        // overlong and surrogate kept
        {"\xF4\x90\x80\x80\xC3\x84", "\xF4\x90\x80\x80\xC3\xA4"},  // beyond U+10FFFF kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_lower_full(c.text), c.lower);
    }
}

TEST(ToLowerFull, CapitalSigmaEndingAWordBecomesTheFinalSigma) {
    const struct {
        std::string text;
        std::string lower;
    } cases[] = {
        {"\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x82"},              // ΑΣ -> ας
        {"\xCE\x91\xCE\xA3 1.xml", "\xCE\xB1\xCF\x82 1.xml"},  // a space ends the word
        {"\xCE\x91\xCE\xA3.xml", "\xCE\xB1\xCF\x83.xml"},      // "." is skipped, "x" follows
        {"\xCE\x91'\xCE\xA3", "\xCE\xB1'\xCF\x82"},            // "'" is skipped before it
        {"\xCE\xA3", "\xCF\x83"},                              // nothing cased before it
        {"1\xCE\xA3", "1\xCF\x83"},
        {"\xCE\x91\xFF\xCE\xA3", "\xCE\xB1\xFF\xCF\x83"},  // an ill-formed byte breaks it
        {"\xCE\x91\xCE\xA3\xCE\xA3", "\xCE\xB1\xCF\x83\xCF\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_lower_full(c.text), c.lower);
    }
}

}  // namespace
}  // namespace pelvane::package
