// Document model, namespace scopes and the debug rendering of errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "xml/dom.hpp"
#include "xml/error.hpp"
#include "xml/namespace.hpp"
#include "xml/parser.hpp"

namespace pelvane::xml {
namespace {

TEST(Dom, LinesAndColumns) {
    // The LF sits at offset 3 and the CR LF at 8 and 9, so lines start at 0, 4 and 10. Both a at 4
    // and b at 10 land in column 1.
    auto doc = parse("<r>\n<a/>\r\n<b/></r>");
    ASSERT_TRUE(doc);
    auto kids = doc->children(*doc->document_element());
    // kids: "\n", a, "\r\n" text, b
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(doc->node_line(*doc->document_element()), 1u);
    EXPECT_EQ(doc->node_column(*doc->document_element()), 1u);
    EXPECT_EQ(doc->node_line(kids[1]), 2u);
    EXPECT_EQ(doc->node_column(kids[1]), 1u);
    EXPECT_EQ(doc->node_line(kids[3]), 3u);
    EXPECT_EQ(doc->node_column(kids[3]), 1u);
    EXPECT_EQ(doc->node_line(kids[2]), 1u);  // owned text: positioned at the parent's content
    // Every position lookup for an id past the arena answers 0, an empty list or nullptr, never
    // aborting.
    EXPECT_EQ(doc->node_line(999), 0u);
    EXPECT_EQ(doc->node_column(999), 0u);
    EXPECT_EQ(doc->children(999).size(), 0u);
    EXPECT_EQ(doc->element(999), nullptr);
}

TEST(Dom, TextContentAndDocumentElement) {
    auto doc = parse("<r>a<!--x--><![CDATA[b]]><c>c</c><?p q?></r>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->text_content_deep(*doc->document_element()), "abc");
    // Built by hand through the parser's building calls: the document node's only child is a
    // comment, so no root element is found.
    Document only_comment(std::make_shared<const std::string>("<!--x-->"));
    NodeId c = only_comment.alloc_node(NodeKind::Comment, 0);
    only_comment.append_child_unchecked(0, c);
    EXPECT_FALSE(only_comment.document_element());
}

// Every kind of node names its text: source spans, rebuilt texts, processing instructions.
TEST(Dom, NodeTexts) {
    // The six children are a rebuilt text (reference expanded), a comment, a CDATA section, a
    // processing instruction with data, a rebuilt text whose CR LF becomes LF, and a processing
    // instruction without data.
    auto doc = parse("<r>a&amp;b<!--c--><![CDATA[<d>]]><?t e?>f\r\ng<?u?></r>");
    ASSERT_TRUE(doc);
    auto kids = doc->children(*doc->document_element());
    ASSERT_EQ(kids.size(), 6u);
    const std::string_view texts[] = {"a&b", "c", "<d>", "t", "f\ng", "u"};
    for (std::size_t i = 0; i < kids.size(); ++i) {
        EXPECT_EQ(doc->text(kids[i]), texts[i]) << i;
        EXPECT_EQ(doc->text(doc->nodes()[kids[i]]), texts[i]) << i;
    }
    EXPECT_EQ(doc->pi_data(kids[3]), "e");
    EXPECT_EQ(doc->pi_data(kids[5]), std::nullopt);
    // An element has no text of its own; text() only reads leaf kinds and PI targets.
    EXPECT_EQ(doc->text(*doc->document_element()), "");
}

// Documents made one after another on a thread share record storage: a later, smaller document
// sees none of an earlier one's records, also while the earlier one is still alive.
TEST(Dom, StorageReusedAcrossDocuments) {
    std::string big = "<r>";
    // Each repetition adds an element, its text child and the trailing newline text, giving 3 ×
    // 2000 nodes plus the document node and r, which is 6002.
    for (int i = 0; i < 2000; ++i) big += "<e a='1' xmlns:p='u'>x&amp;y</e>\n";
    big += "</r>";
    for (int round = 0; round < 2; ++round) {
        std::optional<Document> earlier;
        {
            auto first = parse(big);
            ASSERT_TRUE(first);
            EXPECT_EQ(first->size(), 6002u);
            // In round 1 the big document stays alive, so its arrays are not given back before the
            // second parse.
            if (round == 1) earlier = std::move(*first);
        }
        auto second = parse("<s b='2'>t&lt;</s>");
        ASSERT_TRUE(second);
        ASSERT_EQ(second->size(), 3u);
        const Element* s = second->element(1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name.local_name, "s");
        ASSERT_EQ(s->attributes.size(), 1u);
        EXPECT_EQ(s->attributes[0].value, "2");
        EXPECT_TRUE(s->namespace_declarations.empty());
        EXPECT_EQ(second->text(2), "t<");
        if (earlier) {
            EXPECT_EQ(earlier->size(), 6002u);
            // Node 2 is the first e and node 3 its rebuilt text "x&y", which must survive the
            // second document's parse.
            EXPECT_EQ(earlier->text(3), "x&y");
            EXPECT_EQ(earlier->element(2)->attributes[0].value, "1");
        }
        Document assigned = std::move(*second);
        // The move assignment hands the previous contents of assigned to a temporary document,
        // whose destructor returns them to the spare storage.
        assigned = *parse("<z/>");
        EXPECT_EQ(assigned.size(), 2u);
        EXPECT_EQ(assigned.element(1)->name.local_name, "z");
    }
}

TEST(Dom, AttributeLookup) {
    auto doc = parse(
        "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xml:lang=\"en\" "
        "xsi:type=\"T\"/>");
    ASSERT_TRUE(doc);
    const Element* e = doc->element(*doc->document_element());
    EXPECT_EQ(e->get_attribute("lang"), "en");
    EXPECT_EQ(e->get_attribute("type"), "T");
    EXPECT_EQ(e->get_attribute_ns("type", kXsiNamespace), "T");
    EXPECT_EQ(e->get_attribute_ns("type", "urn:other"), std::nullopt);
    EXPECT_EQ(e->attributes[0].name.namespace_uri, kXmlNamespace);
}

// Names keep their namespace and prefix in OptionalText: an empty URI (xmlns="") is present and
// differs from no namespace at all, exactly as std::optional would tell them apart.
TEST(Dom, OptionalNamesReadAsOptionals) {
    auto doc = Parser::parse({}, "<r xmlns:p='urn:p'><p:a/><b xmlns=''/><c/></r>");
    ASSERT_TRUE(doc);
    auto kids = doc->children(*doc->document_element());
    ASSERT_EQ(kids.size(), 3u);
    const QName& a = doc->element(kids[0])->name;
    EXPECT_EQ(a.namespace_uri, "urn:p");
    EXPECT_EQ(a.prefix, std::optional<std::string_view>("p"));
    EXPECT_EQ(doc->element(kids[2])->name.namespace_uri, std::nullopt);

    const std::optional<std::string_view> none, empty(""), text("x");
    struct Case {
        OptionalText value;
        std::optional<std::string_view> expected;
    };
    // A null std::string_view converts to a present empty text, unlike the default and nullopt
    // cases.
    const Case cases[] = {{{}, none},
                          {std::nullopt, none},
                          {std::string_view(), empty},  // a null view is still a present text
                          {std::string_view("", 0), empty},
                          {"x", text},
                          {text, text},
                          {empty, empty}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.has_value(), c.expected.has_value());
        EXPECT_EQ(std::optional<std::string_view>(c.value), c.expected);
        EXPECT_EQ(c.value, c.expected);
        EXPECT_EQ(c.value == OptionalText(c.expected), true);
        // An absent text is unequal to "", just as an absent std::optional is.
        EXPECT_EQ(c.value == "", c.expected == "");
        EXPECT_EQ(c.value.value_or("-"), c.expected.value_or("-"));
    }
    EXPECT_FALSE(OptionalText() == OptionalText(""));
}

TEST(Namespaces, Scopes) {
    NamespaceResolver r;
    r.push_scope();
    r.declare("", "urn:outer");
    r.push_scope();
    // The test expects an empty URI to undeclare the default namespace, while resolve("") still
    // reports the empty binding.
    r.declare("", "");
    EXPECT_EQ(r.resolve_default(), std::nullopt);
    EXPECT_EQ(r.resolve(""), "");
    // The reserved prefixes keep their fixed bindings despite these declarations, and a prefix
    // bound to the xmlns namespace stays unresolved.
    r.declare("xml", "urn:not-xml");
    r.declare("xmlns", "urn:x");
    r.declare("p", kXmlnsNamespace);
    EXPECT_EQ(r.resolve("xml"), kXmlNamespace);
    EXPECT_EQ(r.resolve("xmlns"), kXmlnsNamespace);
    EXPECT_EQ(r.resolve("p"), std::nullopt);
    r.pop_scope();
    EXPECT_EQ(r.resolve_default(), "urn:outer");
    r.pop_scope();
    // Extra pops beyond the pushes are expected to leave the reserved bindings in place.
    r.pop_scope();
    r.pop_scope();
    EXPECT_EQ(r.resolve("xml"), kXmlNamespace);
    EXPECT_EQ(r.resolve("xmlns"), kXmlnsNamespace);
}

TEST(Namespaces, ManyBindingsResolveLikeFew) {
    NamespaceResolver r;
    std::vector<std::string> names, uris;
    for (int i = 0; i < 100; ++i) {
        // The 100 declarations cycle through p0 to p39, so p5 is declared at i = 5, 45 and 85, and
        // p15 at 15, 55 and 95.
        names.push_back("p" + std::to_string(i % 40));
        uris.push_back("urn:" + std::to_string(i));
    }
    for (int i = 0; i < 100; ++i) {
        // A new scope every 10 declarations gives 10 scopes, so the first pop removes i = 90 to 99
        // and leaves p15 at urn:55.
        if (i % 10 == 0) r.push_scope();
        r.declare(names[i], uris[i]);
    }
    EXPECT_EQ(r.resolve("p5"), "urn:85");
    EXPECT_EQ(r.resolve("xml"), kXmlNamespace);
    r.pop_scope();  // drops 90..99
    EXPECT_EQ(r.resolve("p5"), "urn:85");
    EXPECT_EQ(r.resolve("p15"), "urn:55");
    for (int k = 0; k < 9; ++k) r.pop_scope();
    EXPECT_EQ(r.resolve("p5"), std::nullopt);
    // After all scopes are popped, a declaration is still expected to resolve.
    r.declare("q", "urn:q");
    EXPECT_EQ(r.resolve("q"), "urn:q");
}

TEST(Namespaces, ResolverForNode) {
    auto doc = parse("<a xmlns:p=\"urn:1\"><b xmlns:p=\"urn:2\" xmlns=\"urn:d\"><c/></b></a>");
    ASSERT_TRUE(doc);
    NodeId a = *doc->document_element();
    NodeId b = doc->children(a)[0];
    NodeId c = doc->children(b)[0];
    // c declares nothing; it sees b's redeclared p and b's default namespace, while a sees only
    // its own binding and no default.
    EXPECT_EQ(build_resolver_for_node(*doc, c).resolve("p"), "urn:2");
    EXPECT_EQ(build_resolver_for_node(*doc, c).resolve_default(), "urn:d");
    EXPECT_EQ(build_resolver_for_node(*doc, a).resolve("p"), "urn:1");
    EXPECT_EQ(build_resolver_for_node(*doc, a).resolve_default(), std::nullopt);
}

// Truncated documents end in UnexpectedEof without a position; the end of the text supplies one
// that agrees with the positions of the errors that have one.
TEST(TextPosition, EndOfTruncatedText) {
    struct Case {
        std::string_view text;
        std::size_t offset, line, column;
    };
    const Case cases[] = {
        {"", 0, 1, 1},      {"<a>", 3, 1, 4}, {"<a>\r\n  <b x='", 13, 2, 9},
        {"<a>\n", 4, 2, 1}, {"ab", 99, 1, 3},  // past the end: the end
    };
    for (const Case& c : cases) {
        const TextPosition at = text_position(c.text, c.offset);
        EXPECT_EQ(at.line, c.line) << c.text;
        EXPECT_EQ(at.column, c.column) << c.text;
    }
    auto truncated = parse(std::string_view("<a>\n  <b x='"));
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().debug_string(), "UnexpectedEof");
    auto closed = parse(std::string_view("<a>\n</a"));
    ASSERT_FALSE(closed);
    const TextPosition end = text_position("<a>\n</a", 7);
    EXPECT_EQ(closed.error().line(), end.line);
    EXPECT_EQ(closed.error().column(), end.column);
}

TEST(XmlErrorDebug, Renderings) {
    // Required positions render as bare numbers, while optional fields render as Some(...) or
    // None.
    EXPECT_EQ(XmlError::well_formedness("Document must have a root element", 0, 0).debug_string(),
              "WellFormedness(WellFormednessError { message: \"Document must have a root "
              "element\", line: 0, column: 0 })");
    EXPECT_EQ(XmlError::validation("bad").debug_string(),
              "Validation(ValidationError { message: \"bad\", line: None, column: None, "
              "element_path: None })");
    EXPECT_EQ(XmlError(ValidationError{"m", 3, 4, "/a/b"}).debug_string(),
              "Validation(ValidationError { message: \"m\", line: Some(3), column: Some(4), "
              "element_path: Some(\"/a/b\") })");
    EXPECT_EQ(XmlError::unexpected_eof().debug_string(), "UnexpectedEof");
    EXPECT_EQ(XmlError::parse("p", 1, 2).debug_string(),
              "Parse(ParseError { message: \"p\", line: 1, column: 2 })");
    EXPECT_EQ(XmlError::namespace_error("n", 5, 6).debug_string(),
              "Namespace(NamespaceError { message: \"n\", line: 5, column: 6 })");
}

TEST(XmlErrorDebug, Escapes) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"a\"b\nc", "\"a\\\"b\\nc\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},  // printable non-ASCII as is
        {"\\\t\r", "\"\\\\\\t\\r\""},
        {std::string_view("\0", 1), "\"\\0\""},
        {"\x7F", "\"\\u{7f}\""},
        {"e\xCC\x81", "\"e\\u{301}\""},  // combining acute: Grapheme_Extend
        {"a\xC2\xA0"
         "b",
         "\"a\\u{a0}b\""},                  // no-break space (Zs)
        {"\xE2\x80\xA8", "\"\\u{2028}\""},  // line separator
        {"\xEF\xBB\xBF", "\"\\u{feff}\""},  // Cf
        {"'", "\"'\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji is printable
        // Broken UTF-8 never reaches the rendering: one U+FFFD per undecodable byte.
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(debug_quote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pelvane::xml
