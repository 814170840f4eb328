// The two prefix patterns as hand-written scanners.
#include "core/cpl/namespace_prefix.hpp"
#include "core/cpl/value_types.hpp"

#include <gtest/gtest.h>

namespace pelvane::cpl {
namespace {

TEST(NamespacePrefix, StripsWordCharacterPrefixesOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"cpl:Id", "Id"},
        {"Id", "Id"},
        {"a:b:c", "b:c"},
        {"r0_1:RGBADescriptor", "RGBADescriptor"},
        {"\u00e9t\u00e9:Id", "Id"},   // Unicode letters are word characters
        {"\u0645:\u0646", "\u0646"},  // so are non-Latin ones
        // Letter numbers, join controls and alphabetic symbols are word characters too.
        {"\u2168:Id", "Id"},
        {"\u3007:Id", "Id"},
        {"a\u200cb:Id", "Id"},
        {"\U0001f130:Id", "Id"},
        {"a\u00b7b:Id", "a\u00b7b:Id"},  // a middle dot is a name character, not a word one
        {"my-ns:Id", "my-ns:Id"},        // "-" is not a word character
        {"my.ns:Id", "my.ns:Id"},
        {"ns:-Id", "ns:-Id"},  // the local part must start with one
        {"ns:", "ns:"},
        {":Id", ":Id"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(strip_tag_prefix(name), expected) << name;
}

TEST(NamespacePrefix, RewritesTheWholeText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"(<cpl:A xmlns:cpl="urn:a" xmlns="urn:d"><cpl:B/></cpl:A>)",
         R"(<A xmlns="urn:d"><B/></A>)"},
        // Prefixed attributes and declarations in single quotes stay.
        {R"(<a xsi:type="t" xmlns:x='u'/>)", R"(<a xsi:type="t" xmlns:x='u'/>)"},
        // Not a parser: comments and CDATA are rewritten too.
        {"<!-- <p:x --><a><![CDATA[<p:y]]></a>", "<!-- <x --><a><![CDATA[<y]]></a>"},
        {"<my-ns:a/>", "<my-ns:a/>"},
        {"<<p:a/>", "<<a/>"},
        // The white space before a removed declaration goes with it, of any kind and length.
        {"<a\n\t  xmlns:p=\"u\">", "<a>"},
        {"<a\u00a0xmlns:p=\"u\">", "<a>"},
        {"<a xmlns:p=\"u", "<a xmlns:p=\"u"},
        {"<a xmlns:p-q=\"u\"/>", "<a xmlns:p-q=\"u\"/>"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(strip_xml_namespaces(text), expected) << text;
}

}  // namespace
}  // namespace pelvane::cpl
