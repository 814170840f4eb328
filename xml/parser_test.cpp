// Parser behaviour: trees built from ordinary documents, and errors with their exact texts and
// positions.
#include "xml/parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelvane::xml {
namespace {
// A scope of its own: the DTD tests, compiled in the same unit, name their helpers alike.
namespace parser {

// Parses with the given options, or with defaults when none are passed. It gives "ok" on success,
// or else the error's debug_string, so every case in the table can be checked with a single string
// comparison against wf, perr, nserr or "UnexpectedEof".
std::string outcome(std::string_view text, ParserOptions options = {}) {
    auto doc = Parser::parse(options, text);
    return doc ? std::string("ok") : doc.error().debug_string();
}

// Builds the exact debug_string of a well-formedness error. Line and column are 1-based, and the
// missing-root cases expect 0, 0.
std::string wf(std::string_view msg, int line, int col) {
    return "WellFormedness(WellFormednessError { message: \"" + std::string(msg) +
           "\", line: " + std::to_string(line) + ", column: " + std::to_string(col) + " })";
}
// Same layout as wf, for errors of the Parse kind, such as a missing quote, a bad reference or the
// depth limit.
std::string perr(std::string_view msg, int line, int col) {
    return "Parse(ParseError { message: \"" + std::string(msg) +
           "\", line: " + std::to_string(line) + ", column: " + std::to_string(col) + " })";
}
// Same layout as wf, for errors of the Namespace kind, such as undeclared or misbound prefixes.
std::string nserr(std::string_view msg, int line, int col) {
    return "Namespace(NamespaceError { message: \"" + std::string(msg) +
           "\", line: " + std::to_string(line) + ", column: " + std::to_string(col) + " })";
}

// One table row: a name printed when the row fails, the input text, and the expected outcome
// string.
struct Case {
    const char* name;
    std::string text;
    std::string expected;
};

// Opens depth elements and then closes them all. For example, nested(2) is "<a><a></a></a>". The
// depth-129 case fails at column 385: the 129th "<a>" starts at offset 128 * 3 = 384, which is
// column 385.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

TEST(Parser, OutcomesAndErrors) {
    // The positions here show where each error is reported. Character and entity reference errors
    // point just past the ';'. For example, "<a>&foo;" fails at column 9. Comment and CDATA
    // character errors point past the closing "-->" or "]]>". Invalid characters in text point at
    // the start of the text run, which is column 4 in "<a>x\x01y". The reserved 'xml' target error
    // points just after the name. A CDATA section before the root fails where a start tag's name
    // is expected, at column 2.
    const Case cases[] = {
        {"minimal", "<a/>", "ok"},
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>", "ok"},
        {"bom then declaration", "\xEF\xBB\xBF<?xml version='1.0'?><a/>", "ok"},
        {"declaration after whitespace", " <?xml version=\"1.0\"?><a/>",
         wf("Processing instruction target must not be 'xml'", 1, 7)},
        {"declaration after comment", "<!--c--><?xml version=\"1.0\"?><a/>",
         wf("Processing instruction target must not be 'xml'", 1, 14)},
        {"declaration without space", "<?xml?><a/>",
         wf("Processing instruction target must not be 'xml'", 1, 6)},
        {"standalone before encoding",
         "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>",
         perr("Expected '?>'", 1, 38)},
        {"version 2.0", "<?xml version=\"2.0\"?><a/>", wf("Invalid XML version: '2.0'", 1, 20)},
        {"encoding 8bit", "<?xml version=\"1.0\" encoding=\"8bit\"?><a/>",
         wf("Invalid encoding name: '8bit'", 1, 36)},
        {"standalone maybe", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
         wf("Invalid standalone value: 'maybe' (must be 'yes' or 'no')", 1, 39)},
        {"encoding without space", "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>",
         perr("Expected whitespace before 'encoding'", 1, 20)},
        {"empty text", "", wf("Document must have a root element", 0, 0)},
        {"comments only", "  <!-- x -->\n", wf("Document must have a root element", 0, 0)},
        {"text only", "a", wf("Content found outside of root element", 1, 1)},
        {"text after root", "<a/>b", wf("Content found outside of root element", 1, 5)},
        {"two roots", "<a/><b/>", wf("Only one root element is allowed", 1, 5)},
        {"cdata before root", "<![CDATA[x]]><a/>", perr("Expected XML name", 1, 2)},
        {"doctype after root", "<a/><!DOCTYPE a>", wf("Only one root element is allowed", 1, 5)},
        {"depth 128", nested(128), "ok"},
        {"depth 129", nested(129), perr("Element nesting exceeds maximum depth of 128", 1, 385)},
        {"less than in attribute", "<a b=\"<\"/>", wf("'<' not allowed in attribute values", 1, 7)},
        {"upper-case X reference", "<a>&#X41;</a>",
         perr("Invalid decimal character reference: X41", 1, 10)},
        {"surrogate reference", "<a>&#xD800;</a>",
         perr("Invalid character reference: U+D800", 1, 12)},
        {"reference to 1", "<a>&#1;</a>",
         wf("Character reference U+0001 is not a valid XML character", 1, 8)},
        {"reference without semicolon", "<a>&#65", "UnexpectedEof"},
        {"reference too large", "<a>&#99999999999;</a>",
         perr("Invalid decimal character reference: 99999999999", 1, 18)},
        {"plus sign in reference", "<a>&#+65;</a>", "ok"},
        {"cdata end in text", "<a>x]]>y</a>", wf("']]>' not allowed in element content", 1, 5)},
        {"brackets in text", "<a>]] ]</a>", "ok"},
        {"undeclared prefix", "<p:a/>", nserr("Undeclared namespace prefix: p", 1, 5)},
        {"xml prefix declared right", "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>",
         "ok"},
        {"xml prefix bound elsewhere", "<a xmlns:xml=\"urn:x\"/>",
         nserr("The prefix 'xml' must not be bound to any other namespace", 1, 21)},
        {"xmlns prefix declared", "<a xmlns:xmlns=\"urn:x\"/>",
         nserr("The prefix 'xmlns' must not be declared", 1, 23)},
        {"duplicate attribute", "<a a=\"1\" a=\"2\"/>", wf("Duplicate attribute: a", 1, 15)},
        {"duplicate default ns", "<a xmlns=\"u\" xmlns=\"v\"/>",
         wf("Duplicate attribute: xmlns", 1, 23)},
        {"same local name two prefixes",
         "<a xmlns:p=\"urn:x\" xmlns:q=\"urn:x\" p:a=\"1\" q:a=\"2\"/>", "ok"},
        {"mismatched end tag", "<a></A>",
         wf("Mismatched end tag: expected </a>, found </A>", 1, 8)},
        {"no space between attributes", "<a b=\"1\"c=\"2\"/>",
         wf("Expected whitespace between attributes", 1, 9)},
        {"eof in start tag", "<a b=\"1\"", "UnexpectedEof"},
        {"eof in content", "<a>text", "UnexpectedEof"},
        {"eof in attribute value", "<a b=\"1", "UnexpectedEof"},
        {"unquoted attribute", "<a b=1/>", perr("Expected quote character", 1, 6)},
        {"comment with dashes", "<a><!-- a -- b --></a>",
         wf("Comments must not contain '--'", 1, 19)},
        {"comment ending in dash", "<a><!-- a ---></a>",
         wf("Comments must not end with '-'", 1, 15)},
        {"unclosed comment", "<a><!-- a", perr("Expected '-->'", 1, 8)},
        {"invalid markup", "<a><!FOO></a>", wf("Invalid markup in element content", 1, 4)},
        {"pi without space", "<a><?pi?></a>", "ok"},
        {"pi target glued to data", "<a><?pi\x01?></a>",
         perr("Expected whitespace after PI target", 1, 8)},
        {"control character in text", "<a>x\x01y</a>", wf("Invalid XML character U+0001", 1, 4)},
        {"U+FFFE in text", "<a>\xEF\xBF\xBE</a>", wf("Invalid XML character U+FFFE", 1, 4)},
        {"control character in comment", "<a><!--\x02--></a>",
         wf("Invalid XML character U+0002 in comment", 1, 12)},
        {"control character in cdata", "<a><![CDATA[\x02]]></a>",
         wf("Invalid XML character U+0002 in CDATA section", 1, 17)},
        {"invalid UTF-8", "<a>\xC3\x28</a>", wf("Invalid UTF-8 byte 0xC3", 1, 4)},
        {"bom inside content", "<a>\xEF\xBB\xBF</a>", "ok"},
        {"bom after root", "<a/>\xEF\xBB\xBF", wf("Content found outside of root element", 1, 5)},
        {"unknown entity", "<a>&foo;</a>", wf("Unknown entity reference: &foo;", 1, 9)},
        {"line and column after LF", "<a>\n\n  &foo;</a>",
         wf("Unknown entity reference: &foo;", 3, 8)},
    };
    // Every row uses default options; the streamed name identifies which row failed.
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.name;
}

TEST(Parser, BuildsTree) {
    // One document exercises the declaration, a leading comment, default and prefixed namespaces,
    // an entity in an attribute, CR LF in content, an empty-element tag, a CDATA section and a
    // processing instruction.
    auto doc = parse(
        "<?xml version=\"1.0\"?>\n<!-- lead -->\n<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" "
        "p:x=\"1\" y='a&lt;b'>\r\n  <p:c/>t&amp;u<![CDATA[<\r>]]><?pi data?></r>\n");
    ASSERT_TRUE(doc) << doc.error().debug_string();
    ASSERT_TRUE(doc->xml_declaration());
    EXPECT_EQ(doc->xml_declaration()->version, "1.0");
    auto root = doc->document_element();
    ASSERT_TRUE(root);
    const Element* r = doc->element(*root);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name.local_name, "r");
    EXPECT_EQ(r->name.namespace_uri, "urn:d");
    // Only the two ordinary attributes are listed. The two xmlns attributes go to
    // namespace_declarations instead, with the default one first and an empty prefix.
    ASSERT_EQ(r->attributes.size(), 2u);
    EXPECT_EQ(r->attributes[0].name.local_name, "x");
    EXPECT_EQ(r->attributes[0].name.namespace_uri, "urn:p");
    // The unprefixed attribute y has no namespace, even though the default namespace urn:d applies
    // to the element itself.
    EXPECT_EQ(r->attributes[1].name.namespace_uri, std::nullopt);
    EXPECT_EQ(r->get_attribute("y"), "a<b");
    // value_offset and value_end span the raw source text "a&lt;b", while get_attribute gives the
    // decoded "a<b".
    EXPECT_EQ(doc->source().substr(r->attributes[1].value_offset,
                                   r->attributes[1].value_end - r->attributes[1].value_offset),
              "a&lt;b");
    ASSERT_EQ(r->namespace_declarations.size(), 2u);
    EXPECT_EQ(r->namespace_declarations[0].prefix, "");
    auto kids = doc->children(*root);
    ASSERT_EQ(kids.size(), 5u);
    EXPECT_EQ(doc->kind(kids[0]), NodeKind::Text);
    // The first text node starts right at the element's content_offset, even though its text no
    // longer matches the source bytes.
    EXPECT_EQ(doc->text(kids[0]), "\n  ");  // CR LF became LF: owned text
    EXPECT_EQ(doc->nodes()[kids[0]].start_offset, r->content_offset);
    const Element* c = doc->element(kids[1]);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->empty_element_tag);
    EXPECT_EQ(c->name.prefix, "p");
    EXPECT_EQ(doc->text(kids[2]), "t&u");
    EXPECT_EQ(doc->kind(kids[3]), NodeKind::CData);
    EXPECT_EQ(doc->text(kids[3]), "<\r>");
    EXPECT_EQ(doc->kind(kids[4]), NodeKind::ProcessingInstruction);
    EXPECT_EQ(doc->text(kids[4]), "pi");
    EXPECT_EQ(doc->pi_data(kids[4]), "data");
    EXPECT_EQ(doc->node_line(kids[1]), 4u);
    EXPECT_EQ(doc->node_column(kids[1]), 3u);
    // The deep text joins text and CDATA nodes in order and leaves out the processing instruction.
    EXPECT_EQ(doc->text_content_deep(*root), "\n  t&u<\r>");
    // The comment before the root is kept; whitespace around the root is not.
    auto top = doc->children(doc->root());
    // The document node has just two children; the XML declaration is reported separately, not as
    // a child node.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(doc->kind(top[0]), NodeKind::Comment);
    EXPECT_EQ(doc->text(top[0]), " lead ");
}

TEST(Parser, LineEndsAndAttributeWhitespace) {
    // Both CR LF and a lone CR become a single LF in element text.
    for (std::string_view text : {"<r>a\r\nb</r>", "<r>a\rb</r>"}) {
        auto doc = parse(text);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->text_content_deep(*doc->document_element()), "a\nb");
    }
    auto doc = parse("<r a=\"x\r\ty\nz\"/>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->element(*doc->document_element())->get_attribute("a"), "x\r\ty\nz");
}

TEST(Parser, NamespaceProcessingOff) {
    ParserOptions off;
    off.namespace_processing = false;
    // The prefixes p and q are never declared, yet the parse succeeds because prefixes are not
    // resolved when namespace processing is off.
    auto doc = Parser::parse(off, "<p:a q:b=\"1\" xmlns:z=\"urn:z\"/>");
    ASSERT_TRUE(doc) << doc.error().debug_string();
    const Element* e = doc->element(*doc->document_element());
    // The qualified name is kept whole as the local name, and no prefix is split off.
    EXPECT_EQ(e->name.local_name, "p:a");
    EXPECT_FALSE(e->name.prefix);
    EXPECT_EQ(e->attributes[0].name.local_name, "q:b");
    // xmlns:z is still recorded as a declaration, even with processing off.
    EXPECT_EQ(e->namespace_declarations.size(), 1u);
}

TEST(Parser, StopAfterRootElementReadsNothingAfterIt) {
    ParserOptions stop;
    stop.stop_after_root_element = true;
    // Each text is well-formed only up to the root's end tag. The last one even ends inside an
    // unclosed end tag.
    for (const std::string_view text : {"<r>x</r><second/>", "<r>x</r>trailing text",
                                        "<r>x</r><!-- c --><?pi?>junk", "<r>x</r></r"}) {
        auto doc = Parser::parse(stop, text);
        ASSERT_TRUE(doc) << text << ": " << doc.error().debug_string();
        EXPECT_EQ(doc->text_content_deep(*doc->document_element()), "x");
        // The same text fails with default options, which shows that it is the option alone that
        // lets the trailing content pass.
        EXPECT_FALSE(Parser::parse(ParserOptions{}, text)) << text;
    }
    // Before the root element everything is still checked.
    EXPECT_FALSE(Parser::parse(stop, "junk<r/>"));
    EXPECT_FALSE(Parser::parse(stop, "<r><a></r>"));
}

TEST(Parser, DocumentOwnsItsText) {
    std::optional<Document> kept;
    {
        // Overwriting the caller's string after the parse must not change the document, because
        // the string_view overload copies the text into storage the document owns.
        std::string text = "<r a=\"v\">hello</r>";
        auto doc = parse(text);
        ASSERT_TRUE(doc);
        kept.emplace(std::move(*doc));
        text.assign(text.size(), 'x');
    }
    NodeId root = *kept->document_element();
    EXPECT_EQ(kept->element(root)->get_attribute("a"), "v");
    EXPECT_EQ(kept->text_content_deep(root), "hello");
}

TEST(Parser, AttributeListsGrowWithoutLosingEarlierElements) {
    // Dense attributes and declarations outgrow the first reservation several times.
    std::string text = "<r>";
    // 300 elements, each with one namespace declaration and three attributes, so the attribute and
    // declaration storage has to grow several times during the parse.
    for (int i = 0; i < 300; ++i)
        text += "<e xmlns:p=\"urn:" + std::to_string(i) + "\" x=\"" + std::to_string(i) +
                "\" p:y=\"b\" z=\"c\"/>";
    text += "</r>";
    auto doc = parse(text);
    ASSERT_TRUE(doc) << doc.error().debug_string();
    auto kids = doc->children(*doc->document_element());
    ASSERT_EQ(kids.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        const Element* e = doc->element(kids[static_cast<std::size_t>(i)]);
        ASSERT_EQ(e->attributes.size(), 3u);
        EXPECT_EQ(e->get_attribute("x"), std::to_string(i));
        // Attribute 1 is p:y. Its namespace must come from its own element's declaration, urn:i,
        // which shows that earlier elements' data survived each growth.
        EXPECT_EQ(e->attributes[1].name.namespace_uri, "urn:" + std::to_string(i));
        ASSERT_EQ(e->namespace_declarations.size(), 1u);
        EXPECT_EQ(e->namespace_declarations[0].uri, "urn:" + std::to_string(i));
    }
}

TEST(Parser, DeepNestingDoesNotUseTheStack) {
    ParserOptions deep;
    // The limit is raised so that 200,000 levels are allowed. Passing shows that open elements are
    // tracked in the parser's own frames rather than by one call per level.
    deep.max_depth = 1'000'000;
    EXPECT_EQ(outcome(nested(200'000), deep), "ok");
}

}  // namespace parser
}  // namespace
}  // namespace pelvane::xml
