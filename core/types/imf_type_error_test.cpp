// Message and debug texts of every ImfTypeError variant.
#include "core/types/imf_type_error.hpp"

#include <gtest/gtest.h>

namespace pelvane::types {
namespace {

// Checks both forms for each of the five kinds. The language tag case with a single space shows
// that the text is kept unchanged, not trimmed.
TEST(ImfTypeErrorTest, MessageAndDebugTexts) {
    struct Case {
        ImfTypeError error;
        std::string_view message;
        std::string_view debug;
    };
    const Case cases[] = {
        {ImfTypeError::invalid_uuid("x-1"),
         "Invalid UUID 'x-1': expected urn:uuid:<uuid> or bare UUID", R"(InvalidUuid("x-1"))"},
        {ImfTypeError::invalid_edit_rate("24"),
         "Invalid edit rate '24': expected 'numerator denominator'", R"(InvalidEditRate("24"))"},
        {ImfTypeError::invalid_hash("bad base64"), "Invalid hash: bad base64",
         R"(InvalidHash("bad base64"))"},
        {ImfTypeError::invalid_language_tag(" "), "Invalid language tag ' ': must be non-empty",
         R"(InvalidLanguageTag(" "))"},
        {ImfTypeError::invalid_ul("06.0E"),
         "Invalid SMPTE UL '06.0E': expected 16 hex bytes in dotted groups",
         R"(InvalidUl("06.0E"))"},
        // Braces in the carried text are not format directives; quotes are escaped in debug form.
        {ImfTypeError::invalid_uuid("{}\"{"),
         "Invalid UUID '{}\"{': expected urn:uuid:<uuid> or bare UUID", R"(InvalidUuid("{}\"{"))"},
    };
    for (const auto& c : cases) {
        // A mismatch here means the format string or its row in kKindTexts has changed.
        EXPECT_EQ(c.error.message(), c.message);
        // A mismatch here points to the name column or the quoting by debug_quote.
        EXPECT_EQ(c.error.debug_string(), c.debug);
    }
}

}  // namespace
}  // namespace pelvane::types
