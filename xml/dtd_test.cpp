// Document type declarations and entity expansion: checks, messages, and the expansion limits.
#include <gtest/gtest.h>

#include <string>

#include "xml/parser.hpp"

namespace pelvane::xml {
namespace {

// Reduces a parse to one comparable string: "ok:" plus the root element's deep text content on
// success, otherwise the error's debug rendering.
std::string outcome(std::string_view text) {
    auto doc = parse(text);
    return doc ? "ok:" + doc->text_content_deep(*doc->document_element())
               : doc.error().debug_string();
}

// Builds the text debug_string gives for a well-formedness error at the given 1-based line and
// column.
std::string wf(std::string_view msg, int line, int col) {
    return "WellFormedness(WellFormednessError { message: \"" + std::string(msg) +
           "\", line: " + std::to_string(line) + ", column: " + std::to_string(col) + " })";
}
// Same shape for a parse error, so cases failing in parse_nmtoken or on a missing quote can be
// compared too.
std::string perr(std::string_view msg, int line, int col) {
    return "Parse(ParseError { message: \"" + std::string(msg) +
           "\", line: " + std::to_string(line) + ", column: " + std::to_string(col) + " })";
}

// The prefix "<!DOCTYPE r [" is 13 characters, so the subset starts at column 14, where the
// conditional-section and unexpected-character cases report their errors.
std::string with_subset(std::string_view subset, std::string_view body = "<r/>") {
    return "<!DOCTYPE r [" + std::string(subset) + "]>" + std::string(body);
}

TEST(Dtd, DeclarationsAndEntities) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Errors raised during expansion are placed just after the reference in the body. For the self
    // reference, the 13 prefix characters, the 18-character declaration, "]>" and "<r>&e;" end at
    // column 39, so the error is at column 40.
    const Case cases[] = {
        {"first declaration wins", with_subset("<!ENTITY e 'one'><!ENTITY e 'two'>", "<r>&e;</r>"),
         "ok:one"},
        {"self reference", with_subset("<!ENTITY e 'x&e;'>", "<r>&e;</r>"),
         wf("Circular entity reference: &e;", 1, 40)},
        {"indirect cycle", with_subset("<!ENTITY a '&b;'><!ENTITY b '&a;'>", "<r>&a;</r>"),
         wf("Circular entity reference: &a;", 1, 56)},
        {"unknown inside value", with_subset("<!ENTITY a '&nope;'>", "<r>&a;</r>"),
         wf("Unknown entity reference: &nope;", 1, 42)},
        {"unbalanced element", with_subset("<!ENTITY e '<b>'>", "<r>&e;</r>"),
         wf("Entity replacement text is not well-formed content", 1, 39)},
        {"complete element is text", with_subset("<!ENTITY e '<b>x</b>'>", "<r>&e;</r>"),
         "ok:<b>x</b>"},
        {"external entity unknown", with_subset("<!ENTITY e SYSTEM 'e.xml'>", "<r>&e;</r>"),
         wf("Unknown entity reference: &e;", 1, 48)},
        {"parameter entity by ampersand", with_subset("<!ENTITY % p 'x'>", "<r>&p;</r>"),
         wf("Unknown entity reference: &p;", 1, 39)},
        {"character reference resolved at declaration",
         with_subset("<!ENTITY e '&#65;&lt;'>", "<r>&e;</r>"), "ok:A<"},
        {"pe reference between declarations", with_subset("%p;<!ENTITY e 'v'>", "<r>&e;</r>"),
         "ok:v"},
        {"pe reference inside declaration", with_subset("<!ENTITY e %p;>"),
         wf("Parameter entity reference not allowed within markup declaration in internal "
            "subset",
            1, 25)},
        {"attribute default checked", with_subset("<!ATTLIST r a CDATA '<'>"),
         wf("'<' not allowed in attribute value", 1, 35)},
        {"attribute default not applied", with_subset("<!ATTLIST r a CDATA 'x'>"), "ok:"},
        {"cut off subset", "<!DOCTYPE r [<!ELEMENT r ANY>", "UnexpectedEof"},
        {"conditional section", with_subset("<![IGNORE[ ]]>"),
         wf("Conditional sections not allowed in internal subset", 1, 14)},
        {"mixed without star", with_subset("<!ELEMENT r (#PCDATA|a)>"),
         wf("Mixed content model with alternatives must end with ')*'", 1, 37)},
        {"pcdata alone", with_subset("<!ELEMENT r (#PCDATA)><!ELEMENT s (#PCDATA)*>"), "ok:"},
        {"mixed separators", with_subset("<!ELEMENT r (a,b|c)>"),
         wf("Cannot mix ',' and '|' in content model group", 1, 30)},
        {"nested pcdata", with_subset("<!ELEMENT r (a,(#PCDATA))>"),
         wf("#PCDATA not allowed in nested content model group", 1, 30)},
        {"children model", with_subset("<!ELEMENT r ((a|b)*,c?)+>"), "ok:"},
        {"unexpected character", with_subset("x"),
         wf("Unexpected character 'x' in internal subset", 1, 14)},
        {"public id character", "<!DOCTYPE r PUBLIC 'a{b' 's'><r/>",
         wf("Invalid character in public ID: U+007B", 1, 22)},
        {"ndata on general entity",
         with_subset("<!NOTATION n SYSTEM 'n'><!ENTITY e SYSTEM 'e' NDATA n>"), "ok:"},
        {"ndata glued", with_subset("<!ENTITY e SYSTEM 'e'NDATA n>"),
         wf("Expected whitespace before 'NDATA'", 1, 35)},
        {"ndata on parameter entity", with_subset("<!ENTITY % e SYSTEM 'e' NDATA n>"),
         wf("NDATA not allowed on parameter entity declarations", 1, 38)},
        {"entity in attribute", with_subset("<!ENTITY e 'v&amp;w'>", "<r a='[&e;]'>&e;</r>"),
         "ok:v&w"},
        {"enumerated and notation types",
         with_subset("<!NOTATION n PUBLIC 'p'><!ATTLIST r a (x|y) 'x' b NOTATION (n) #IMPLIED "
                     "c ID #REQUIRED d NMTOKENS #FIXED 'a b'>"),
         "ok:"},
        {"bad nmtoken", with_subset("<!ATTLIST r a ( | x) #IMPLIED>"),
         perr("Expected Nmtoken", 1, 30)},
        {"bad attribute type", with_subset("<!ATTLIST r a STRING #IMPLIED>"),
         wf("Expected attribute type (CDATA, ID, IDREF, etc.)", 1, 28)},
        {"bad default", with_subset("<!ATTLIST r a CDATA #DEFAULT>"),
         wf("Expected default declaration (#REQUIRED, #IMPLIED, #FIXED, or default value)", 1, 34)},
        {"unquoted system literal", "<!DOCTYPE r SYSTEM r.dtd><r/>",
         perr("Expected quote for system literal", 1, 20)},
        {"bad notation", with_subset("<!NOTATION n FILE 'x'>"),
         wf("Expected 'SYSTEM' or 'PUBLIC' in NOTATION declaration", 1, 27)},
        {"bad entity definition", with_subset("<!ENTITY e v>"),
         wf("Expected entity value or external ID in ENTITY declaration", 1, 25)},
        {"control character in entity value", with_subset("<!ENTITY e 'a\x01'>"),
         wf("Invalid XML character U+0001 in entity value", 1, 27)},
        {"bad content model separator", with_subset("<!ELEMENT r (a b)>"),
         wf("Expected ',' or '|' or ')' in content model", 1, 29)},
        {"unclosed sequence", with_subset("<!ELEMENT r (a,b>"),
         wf("Expected ',' or ')' in content model", 1, 30)},
        {"occurrence in mixed model", with_subset("<!ELEMENT r (#PCDATA|a*)*>"),
         wf("Occurrence indicator not allowed on elements in Mixed content model", 1, 36)},
        {"group in mixed model", with_subset("<!ELEMENT r (#PCDATA|(a))*>"),
         wf("Parenthesized group not allowed in Mixed content model", 1, 35)},
        {"bad content specification", with_subset("<!ELEMENT r NONE>"),
         wf("Expected content specification (EMPTY, ANY, or content model)", 1, 26)},
        {"doctype needs whitespace", "<!DOCTYPEr><r/>",
         wf("Expected whitespace after '<!DOCTYPE'", 1, 10)},
    };
    // EXPECT rather than ASSERT, so every case runs even after a mismatch, and the case name
    // identifies the failing row.
    for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.name;
}

TEST(Dtd, DoctypeTextKept) {
    // The stored text runs from "<!DOCTYPE" to its ">" and keeps inner whitespace and the subset
    // exactly, but not the newline or root element after it.
    auto doc = parse("<!DOCTYPE r SYSTEM \"r.dtd\" [ <!ENTITY e 'v'> ]>\n<r/>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->doctype_text(), "<!DOCTYPE r SYSTEM \"r.dtd\" [ <!ENTITY e 'v'> ]>");
}

// Entities that double at every level; with empty values they cost nothing by bytes alone.
std::string laughs(std::string_view leaf, int levels, int fanout) {
    // Level 0 holds the leaf, and level i holds fanout references to level i-1, so the top entity
    // stands for fanout^levels copies of the leaf: one billion for nine levels of ten.
    std::string subset = "<!ENTITY l0 '" + std::string(leaf) + "'>";
    for (int i = 1; i <= levels; ++i) {
        subset += "<!ENTITY l" + std::to_string(i) + " '";
        for (int k = 0; k < fanout; ++k) subset += "&l" + std::to_string(i - 1) + ";";
        subset += "'>";
    }
    return with_subset(subset, "<r>&l" + std::to_string(levels) + ";</r>");
}

TEST(Dtd, ExpansionBombsFailQuickly) {
    // Both leaves must fail on the budget under default options: "lol" by its bytes, the empty
    // leaf by the one unit each reference costs.
    for (std::string_view leaf : {"lol", ""}) {
        auto doc = parse(laughs(leaf, 9, 10));
        ASSERT_FALSE(doc);
        EXPECT_TRUE(doc.error().message().starts_with("Entity expansion exceeds configured limit"))
            << doc.error().debug_string();
    }
}

TEST(Dtd, BudgetMessageShowsRemainder) {
    // One unit for the reference, then the value byte by byte until a byte no longer fits.
    ParserOptions small;
    small.entity_expansion_budget = 10;
    // Column 48 is just after "&e;" in the body, so the budget error is placed at the end of the
    // reference, not inside the declaration.
    auto doc = Parser::parse(small, with_subset("<!ENTITY e 'abcdefghijkl'>", "<r>&e;</r>"));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().debug_string(),
              perr("Entity expansion exceeds configured limit (0 bytes remaining)", 1, 48));
}

TEST(Dtd, EntityNestingIsBounded) {
    // e0 through e99 each reference the next and e100 is empty, a chain of 101 entities, deeper
    // than the nesting limit.
    std::string subset;
    for (int i = 0; i < 100; ++i)
        subset += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i + 1) + ";'>";
    subset += "<!ENTITY e100 ''>";
    auto doc = parse(with_subset(subset, "<r>&e0;</r>"));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message(), "Entity references nested deeper than 64 levels");
}

TEST(Dtd, ContentModelNestingIsBounded) {
    // Ten thousand nested groups around one name; the check stops at 128 levels, long before the
    // recursion could reach that depth.
    auto doc = parse(with_subset("<!ELEMENT r " + std::string(10000, '(') + "a" +
                                 std::string(10000, ')') + ">"));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message(), "Content model groups nested deeper than 128 levels");
}

}  // namespace
}  // namespace pelvane::xml
