/*
 * Checks the fragment scanners against small hand-written XML snippets and UL texts. A table of
 * cases pairs each snippet with the element count and the values expected for the local name Foo,
 * and each case also checks that extract_field returns the first of those values or nothing. A
 * further test walks repeated MCAChannelID elements in text order, and the last accepts or rejects
 * UL spellings by digit count, letter case, prefix and dots.
 */
#include "core/mxf/fragment_scan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelvane::mxf_checks {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One snippet and what the scanners must report for Foo; count and values can differ, since an
// empty-element tag is counted but yields no value.
struct ScanCase {
    const char* name;
    std::string_view text;
    std::size_t count;                // count_elements of "Foo"
    std::vector<std::string> values;  // extract_all_fields of "Foo"
};

TEST(FragmentScan, CountAndExtractByLocalName) {
    // In the empty-element case the scan from "<a:Foo/>" finds ":Foo>" inside the next start tag,
    // takes nothing there and resumes past it, so "late" is lost and only "next" is extracted
    // while all three tags are counted.
    const ScanCase cases[] = {
        {"prefixed element", "<r:Foo>1</r:Foo>", 1, {"1"}},
        {"attributes after a space", "<ns2:Foo xmlns:ns2=\"u\">48000/1</ns2:Foo>", 1, {"48000/1"}},
        {"tab and line feed end a name",
         "<a:Foo\tx=\"1\">a</a:Foo><a:Foo\n>b</a:Foo>",
         2,
         {"a", "b"}},
        {"value trimmed of Unicode white space", "<a:Foo>\u00a0 x y\u3000\n</a:Foo>", 1, {"x y"}},
        {"empty content is a value", "<a:Foo></a:Foo>", 1, {""}},
        {"carriage return after the name: neither counted nor extracted",
         "<a:Foo\r>1</a:Foo>",
         0,
         {}},
        {"a longer name is another element", "<a:FooBar>1</a:FooBar><a:Foo>2</a:Foo>", 1, {"2"}},
        {"a name without prefix is not matched", "<Foo>1</Foo>", 0, {}},
        {"empty element then a full one: the full one yields nothing",
         "<a:Foo/><a:Foo>late</a:Foo><a:Foo>next</a:Foo>",
         3,
         {"next"}},
        {"empty element with attributes", "<a:Foo x=\"1\"/>", 1, {}},
        {"closing tags are skipped", "</a:Foo><a:Foo>v</a:Foo>", 1, {"v"}},
        {"nested text is the content up to the closing tag",
         "<a:Foo><a:Bar>1</a:Bar></a:Foo>",
         1,
         {"<a:Bar>1</a:Bar>"}},
        {"no '<' before the match ends the scan", "a:Foo>1</a:Foo>", 0, {}},
        {"a match at the very end has no terminator", "<a:Foo>1</a:Foo><a:Foo", 1, {"1"}},
        {"start tag never closed", "<a:Foo>1", 1, {}},
        // The "<" before the closing match lies before the content: nothing, and no crash.
        {"closing '<' before the content start", "<a:Foo </b>:Foo>", 1, {}},
        {"text mentioning the name inside a value counts as the enclosing tag's",
         "<a:Bar>x:Foo y</a:Bar>",
         1,
         {}},
    };
    // All three scanners run on the same text, so count, list and first value are checked
    // together.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(count_elements(c.text, "Foo"), c.count);
        EXPECT_THAT(extract_all_fields(c.text, "Foo"), ElementsAreArray(c.values));
        const auto first = extract_field(c.text, "Foo");
        // extract_field must give nothing exactly when the list is empty, and otherwise the list's
        // front.
        if (c.values.empty()) {
            EXPECT_FALSE(first.has_value());
        } else {
            EXPECT_EQ(first, c.values.front());
        }
    }
}

TEST(FragmentScan, ExtractsEachOccurrenceInOrder) {
    const std::string_view text =
        "<r:List>"
        "<r:Item><r:MCAChannelID>1</r:MCAChannelID></r:Item>"
        "<r:Item><r:MCAChannelID>2</r:MCAChannelID></r:Item>"
        "<r:Item><r:MCAChannelID> 2 </r:MCAChannelID></r:Item>"
        "</r:List>";
    // Values come back in text order with duplicates kept and each trimmed, so the padded third
    // one equals the second.
    EXPECT_THAT(extract_all_fields(text, "MCAChannelID"), ElementsAre("1", "2", "2"));
    // Only the three Item start tags count; their closing tags do not.
    EXPECT_EQ(count_elements(text, "Item"), 3u);
    EXPECT_THAT(extract_all_fields(text, "Missing"), IsEmpty());
}

TEST(FragmentScan, ParsesUlText) {
    using Bytes = std::array<std::uint8_t, 16>;
    // The bytes that every accepted spelling below must parse to.
    const Bytes wave = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                        0x0d, 0x01, 0x03, 0x01, 0x02, 0x06, 0x02, 0x00};
    struct Case {
        std::string_view text;
        std::optional<Bytes> bytes;
    };
    // Accepted: dotted groups, upper-case digits, surrounding white space, no dots, a dot per
    // byte. Rejected: 30 or 34 digits, a non-hex digit, an upper-case prefix, a urn:uuid form and
    // empty text.
    const Case cases[] = {
        {"urn:smpte:ul:060e2b34.04010101.0d010301.02060200", wave},
        {"  urn:smpte:ul:060E2B34.04010101.0D010301.02060200\n", wave},
        {"urn:smpte:ul:060e2b34040101010d01030102060200", wave},
        {"urn:smpte:ul:06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.02.00", wave},
        {"urn:smpte:ul:060e2b34.04010101.0d010301.020602", std::nullopt},
        {"urn:smpte:ul:060e2b34.04010101.0d010301.0206020000", std::nullopt},
        {"urn:smpte:ul:060e2b34.04010101.0d010301.020602g0", std::nullopt},
        {"URN:SMPTE:UL:060e2b34.04010101.0d010301.02060200", std::nullopt},
        {"urn:uuid:060e2b34-0401-0101-0d01-030102060200", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Comparing optionals checks acceptance and the exact bytes in one assertion.
        EXPECT_EQ(parse_ul_bytes(c.text), c.bytes);
    }
}

}  // namespace
}  // namespace pelvane::mxf_checks
