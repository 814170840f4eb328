// Reading of listing pages: URL-encoded names come back as their raw bytes, wherever the page
// names its encoding, and a page that breaks its own form is refused with what broke it.
#include "core/storage/list_page.hpp"

#include <gtest/gtest.h>

namespace pelvane::storage {
namespace {

// Wraps the given elements in a ListBucketResult root and allows 1000 keys, far more than any case
// here lists, so TooManyKeys is never what a case meets.
std::expected<ListPage, ListPageError> read_page(const std::string& inner) {
    return read_list_page(
        std::make_shared<const std::string>("<?xml version=\"1.0\"?><ListBucketResult>" + inner +
                                            "</ListBucketResult>"),
        1000);
}

// Every entry gets a size ("1" by default), so only the key decides how it is read.
std::string entry(const std::string& key, const std::string& size = "1") {
    return "<Contents><Key>" + key + "</Key><Size>" + size + "</Size></Contents>";
}

TEST(ListPageRead, UrlEncodedNamesAreDecodedToTheirBytes) {
    struct Case {
        std::string encoded;
        std::string raw;
    };
    // "+" decodes to a space but "%2B" to a plus, and the entry with a NUL byte is built with an
    // explicit length of 10 because a C string would stop at the NUL.
    const std::vector<Case> cases = {
        {"pkg/a%2Bb+c.xml", "pkg/a+b c.xml"},
        {"pkg/100%25.xml", "pkg/100%.xml"},
        {"pkg/cr%0Dlf%0a.xml", "pkg/cr\rlf\n.xml"},
        {"pkg/%1B%5B2J%09%7F.xml", "pkg/\x1b[2J\t\x7f.xml"},
        {"pkg/%C2%9B%E2%80%AE%EF%BF%BD.xml", "pkg/\xc2\x9b\xe2\x80\xae\xef\xbf\xbd.xml"},
        {"pkg/%FF%00.xml", std::string("pkg/\xff\0.xml", 10)},
        {"pkg/caf\xc3\xa9.xml", "pkg/caf\xc3\xa9.xml"},
    };
    for (const auto& c : cases) {
        // Stores name the encoding before or after the entries.
        for (const bool encoding_first : {true, false}) {
            const std::string encoding = "<EncodingType>url</EncodingType>";
            const std::string echoed = "<Prefix>" + c.encoded + "</Prefix><StartAfter>" +
                                       c.encoded + "</StartAfter><Delimiter>" + c.encoded +
                                       "</Delimiter>";
            // With the encoding after the entry, the names are still decoded, because decoding
            // runs only once every child of the root has been read.
            auto page = read_page((encoding_first ? encoding : "") + echoed + entry(c.encoded) +
                                  (encoding_first ? "" : encoding));
            ASSERT_TRUE(page) << c.encoded;
            ASSERT_EQ(page->contents.size(), 1u);
            EXPECT_EQ(page->contents[0].key, c.raw);
            EXPECT_EQ(page->prefix, c.raw);
            EXPECT_EQ(page->start_after, c.raw);
            EXPECT_EQ(page->delimiter, c.raw);
        }
    }
}

TEST(ListPageRead, NamesOfAPageWithoutUrlEncodingAreTakenAsWritten) {
    // Only the exact text "url" turns decoding on: an empty EncodingType reads as "", and "URL"
    // differs in case.
    for (const std::string& encoding : {std::string(), std::string("<EncodingType/>"),
                                        std::string("<EncodingType>URL</EncodingType>")}) {
        // The trailing "%" would be refused if decoding ran, so a successful read shows that no
        // decoding was tried.
        auto page = read_page(encoding + "<Prefix>a+b%41</Prefix>" + entry("a+b%41%"));
        ASSERT_TRUE(page) << encoding;
        EXPECT_EQ(page->contents.at(0).key, "a+b%41%");
        EXPECT_EQ(page->prefix, "a+b%41");
    }
}

TEST(ListPageRead, BrokenPagesAreRefusedWithWhatBroke) {
    using Kind = ListPageError::Kind;
    struct Case {
        std::string inner;
        Kind kind;
        std::string text;
    };
    const std::string url = "<EncodingType>url</EncodingType>";
    // "%" needs two hex digits after it: "pkg/a%" and "pkg/a%4" run out of text, "4G" has a
    // non-hex digit, and "%%41" fails on the second "%". The error text is the name as it came,
    // prefix included.
    const std::vector<Case> cases = {
        {url + entry("pkg/a%"), Kind::BadEncoding, "pkg/a%"},
        {url + entry("pkg/a%4"), Kind::BadEncoding, "pkg/a%4"},
        {url + entry("pkg/a%4G.xml"), Kind::BadEncoding, "pkg/a%4G.xml"},
        {url + entry("pkg/%%41"), Kind::BadEncoding, "pkg/%%41"},
        {url + "<Prefix>p%zz</Prefix>", Kind::BadEncoding, "p%zz"},
        // Named by its decoded key.
        {url + entry("pkg/ok.xml") + "<Contents><Key>pkg/%1Bno+size.xml</Key></Contents>",
         Kind::NoSize, "pkg/\x1bno size.xml"},
        {"<Contents><Key>pkg/no-size.xml</Key><Size/></Contents>", Kind::Malformed, ""},
        {entry("pkg/a.xml", "-1"), Kind::Malformed, ""},
    };
    for (const auto& c : cases) {
        auto page = read_page(c.inner);
        ASSERT_FALSE(page) << c.inner;
        EXPECT_EQ(page.error().kind, c.kind) << c.inner;
        EXPECT_EQ(page.error().text, c.text) << c.inner;
    }
    // An entry without a key names nothing, sized or not: it is passed over.
    auto keyless = read_page(url + "<Contents></Contents><Contents><Size>3</Size></Contents>" +
                             entry("pkg/a.xml"));
    ASSERT_TRUE(keyless);
    ASSERT_EQ(keyless->contents.size(), 1u);
    EXPECT_EQ(keyless->contents[0].key, "pkg/a.xml");
}

}  // namespace
}  // namespace pelvane::storage
