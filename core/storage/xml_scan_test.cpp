// The scanner of service answers: paths, references, CDATA, prefixes and malformed input.
#include "core/storage/xml_scan.hpp"

#include <gtest/gtest.h>

namespace pelvane::storage {
namespace {

// Covers a prefixed root reduced to its local name, entity and character references decoded, CDATA
// taken literally, and an empty element read as an empty leaf.
TEST(XmlScan, LeavesByPathWithDecodedText) {
    auto events = scan_xml(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- listing -->\n"
        "<s3:ListBucketResult xmlns:s3=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
        "<IsTruncated>true</IsTruncated>"
        "<Contents><Key>a &amp; b&#x2F;&lt;c&gt;&#233;.xml</Key><Size>12</Size></Contents>"
        "<Contents><Key><![CDATA[x<y>.xml]]></Key><Owner attr='>'/></Contents>"
        "<NextContinuationToken>tok/+=</NextContinuationToken>"
        "</s3:ListBucketResult>");
    ASSERT_TRUE(events) << events.error();
    std::vector<std::string> keys;
    int contents = 0;
    for (const auto& e : *events) {
        if (e.kind == XmlEvent::Kind::Start && e.path == "ListBucketResult/Contents") ++contents;
        if (e.kind == XmlEvent::Kind::Leaf && e.path == "ListBucketResult/Contents/Key")
            keys.push_back(e.text);
    }
    EXPECT_EQ(contents, 2);
    // The reference &#233; is decoded to its two-byte UTF-8 form.
    EXPECT_EQ(keys, (std::vector<std::string>{"a & b/<c>\xC3\xA9.xml", "x<y>.xml"}));
    EXPECT_EQ(first_leaf(*events, "NextContinuationToken"), "tok/+=");
    EXPECT_EQ(first_leaf(*events, "Contents/Size"), "12");
    // An empty leaf gives "" rather than nullopt, so callers can tell a present but empty element
    // from a missing one.
    EXPECT_EQ(first_leaf(*events, "Owner"), "");
    // The path does not contain Size under Key, so there is no match.
    EXPECT_EQ(first_leaf(*events, "Key/Size"), std::nullopt);
}

TEST(XmlScan, MalformedAnswersFail) {
    // Each text fails in a different way: it is empty, left unclosed, has mismatched tags, uses an
    // undefined entity, refers to character zero, has two roots, has text before the root, or has
    // an unterminated comment.
    for (const char* text : {"", "<a>", "<a></b>", "<a>&bogus;</a>", "<a>&#0;</a>", "<a/><b/>",
                             "text<a/>", "<a><!-- open</a>"}) {
        EXPECT_FALSE(scan_xml(text)) << text;
    }
}

}  // namespace
}  // namespace pelvane::storage
