// Classification of root namespace URIs into CplNamespace.
#include "core/cpl/cpl_namespace.hpp"
#include "core/cpl/value_types.hpp"

#include <gtest/gtest.h>

namespace pelvane::cpl {
namespace {

// expected is the debug_string form, so one text checks both the kind and an Other's URI.
struct ClassifyCase {
    std::optional<std::string_view> uri;
    std::string expected;  // debug form
};

// The cases cover trimming of ASCII and Unicode white space, and a trailing slash or upper-case
// scheme failing the exact match. Empty and absent input both give Other with empty text.
TEST(CplNamespace, ClassifiesTrimmedUriExactly) {
    const ClassifyCase cases[] = {
        {"http://www.smpte-ra.org/schemas/2067-3/2013", "Imf2013"},
        {"http://www.smpte-ra.org/schemas/2067-3/2016", "Imf2016"},
        {"http://www.smpte-ra.org/schemas/429-7/2006/CPL", "DCinema2006"},
        {" \n http://www.smpte-ra.org/schemas/2067-3/2016\t", "Imf2016"},
        {"\u00a0http://www.smpte-ra.org/schemas/2067-3/2013\u3000", "Imf2013"},
        {"http://www.smpte-ra.org/schemas/2067-3/2016/",
         "Other(\"http://www.smpte-ra.org/schemas/2067-3/2016/\")"},
        {"HTTP://www.smpte-ra.org/schemas/2067-3/2016",
         "Other(\"HTTP://www.smpte-ra.org/schemas/2067-3/2016\")"},
        {"  urn:x  ", "Other(\"urn:x\")"},
        {"", "Other(\"\")"},
        {std::nullopt, "Other(\"\")"},
    };
    for (const auto& c : cases) {
        // The streamed input names the failing case, with absent input printed as (absent).
        EXPECT_EQ(debug_string(classify_cpl_namespace(c.uri)), c.expected)
            << (c.uri ? *c.uri : "(absent)");
    }
}

TEST(CplNamespace, OtherKeepsItsUri) {
    const CplNamespace ns = classify_cpl_namespace("urn:example");
    ASSERT_TRUE(ns.is<CplNamespace::Other>());
    EXPECT_EQ(*ns.other_uri(), "urn:example");
    // A known namespace has no Other URI, so other_uri gives nullptr.
    EXPECT_EQ(classify_cpl_namespace(kCplNamespace2016).other_uri(), nullptr);
}

}  // namespace
}  // namespace pelvane::cpl
