// Identity constraints: selection paths, field values, decimal and QName equality, and the
// key, unique and keyref findings.
#include "xml/xsd/identity.hpp"

#include <gtest/gtest.h>

#include "xml/parser.hpp"
#include "xml/xsd/schema_test_support.hpp"

namespace pelvane::xml::xsd {
namespace {

using testing::compile;
using testing::messages;
using testing::schema_text;
using Lines = std::vector<std::string>;

// A root holding items, with one identity constraint written into the root's declaration.
std::string schema_with(std::string_view constraints) {
    // The skip wildcard accepts any children of root, and the constraints follow the complex type
    // inside the element declaration.
    return schema_text(std::string(R"(
        <xs:element name="root"><xs:complexType><xs:sequence>
          <xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/>
        </xs:sequence></xs:complexType>)") +
                       std::string(constraints) + "</xs:element>");
}

TEST(IdentityConstraints, KeyUniqueAndKeyref) {
    struct Case {
        std::string_view name, constraints, instance;
        Lines expected;
    };
    // Each case compiles its own validator; expected messages are listed in report order.
    const Case cases[] = {
        {"decimal duplicates shown as written",
         R"(<xs:key name="k"><xs:selector xpath="Item"/><xs:field xpath="@id"/></xs:key>)",
         "<root><Item id='01'/><Item id='1.0'/></root>",
         {"Key 'k': duplicate value [\"1.0\"]"}},
        {"key with a missing field",
         R"(<xs:key name="k"><xs:selector xpath="Item"/><xs:field xpath="@id"/></xs:key>)",
         "<root><Item id='a'/><Item/></root>",
         {"Key 'k': field value missing for element 'Item'"}},
        {"unique passes over a missing field",
         R"(<xs:unique name="u"><xs:selector xpath="Item"/><xs:field xpath="@id"/></xs:unique>)",
         "<root><Item id='a'/><Item/></root>",
         {}},
        {"key field selecting two attributes",
         R"(<xs:key name="k"><xs:selector xpath="Item"/><xs:field xpath="@id"/></xs:key>)",
         "<root xmlns:p='urn:p'><Item id='a' p:id='b'/></root>",
         {"Key 'k': field '@id' selects 2 nodes for element 'Item' (must select at most one)"}},
        {"unique uses the first of several children",
         R"(<xs:unique name="u"><xs:selector xpath="Item"/><xs:field xpath="Code"/></xs:unique>)",
         "<root><Item><Code>a</Code><Code>b</Code></Item><Item><Code> a </Code></Item></root>",
         {"Unique 'u': duplicate value [\"a\"]"}},
        {"empty child values are duplicates",
         R"(<xs:unique name="u"><xs:selector xpath="./Item"/><xs:field xpath="./Code"/></xs:unique>)",
         "<root><Item><Code/></Item><Item><Code></Code></Item></root>",
         {"Unique 'u': duplicate value [\"\"]"}},
        {"whitespace-only self value is missing",
         R"(<xs:key name="k"><xs:selector xpath="Item"/><xs:field xpath="."/></xs:key>)",
         "<root><Item>  </Item></root>",
         {"Key 'k': field value missing for element 'Item'"}},
        {"QName values compare by namespace",
         R"(<xs:unique name="u"><xs:selector xpath="Item"/><xs:field xpath="."/></xs:unique>)",
         "<root xmlns:p='urn:x' xmlns:q='urn:x'><Item>p:Foo</Item><Item>q:Foo</Item>"
         "<Item>r:Foo</Item><Item>r:Foo</Item></root>",
         {"Unique 'u': duplicate value [\"{urn:x}Foo\"]",
          "Unique 'u': duplicate value [\"r:Foo\"]"}},
        {"keyref matches decimal forms",
         R"(<xs:key name="k"><xs:selector xpath="Item"/><xs:field xpath="@id"/></xs:key>
            <xs:keyref name="r" refer="k"><xs:selector xpath="Ref"/><xs:field xpath="@to"/></xs:keyref>)",
         "<root><Item id='5.00'/><Ref to='5'/><Ref to='1e1'/><Ref/></root>",
         {"KeyRef 'r': no matching key value [\"1e1\"] in referred constraint 'k'"}},
        {"keyref to an unknown constraint is not evaluated",
         R"(<xs:keyref name="r" refer="nope"><xs:selector xpath="Ref"/><xs:field xpath="@to"/></xs:keyref>)",
         "<root><Ref to='5'/></root>",
         {}},
        {"selector alternatives select each node once, descendants in document order",
         R"(<xs:unique name="u"><xs:selector xpath="Item | Item | .//Deep"/><xs:field xpath="@v"/></xs:unique>)",
         "<root><Item v='1'/><Deep v='2'><Deep v='1'/></Deep><x><Deep v='2'/></x></root>",
         {"Unique 'u': duplicate value [\"1\"]", "Unique 'u': duplicate value [\"2\"]"}},
        {"list form escapes",
         R"(<xs:unique name="u"><xs:selector xpath="Item"/><xs:field xpath="@a"/><xs:field xpath="@b"/></xs:unique>)",
         "<root><Item a='x\"y' b='a\\b&#9;c'/><Item a='x\"y' b='a\\b&#9;c'/></root>",
         {"Unique 'u': duplicate value [\"x\\\"y\", \"a\\\\b\\tc\"]"}},
    };
    for (const Case& c : cases) {
        XsdValidator s = compile(schema_with(c.constraints));
        EXPECT_EQ(messages(s, std::string(c.instance)), c.expected) << c.name;
    }
}

TEST(IdentityConstraints, SelectorsAndFields) {
    // Item 1 is a child of r; Item 2 is nested under a, reachable only by descendant or a two-step
    // path.
    auto doc = parse("<r><Item id='1'><Code>c</Code></Item><a><Item id='2'/></a></r>");
    ASSERT_TRUE(doc.has_value());
    NodeId root = *doc->document_element();
    // Each selected element is named by its local name joined with its id, if any.
    auto names = [&](std::string_view selector) {
        std::vector<std::string> out;
        for (NodeId n : idc_select_nodes(*doc, root, selector)) {
            const Element* e = doc->element(n);
            out.push_back(std::string(e->name.local_name) +
                          std::string(e->get_attribute("id").value_or("")));
        }
        return out;
    };
    EXPECT_EQ(names("Item"), (Lines{"Item1"}));
    EXPECT_EQ(names("./Item"), (Lines{"Item1"}));
    EXPECT_EQ(names(".//Item"), (Lines{"Item1", "Item2"}));
    EXPECT_EQ(names("a/Item"), (Lines{"Item2"}));
    EXPECT_EQ(names("."), (Lines{"r"}));
    // "*" matches child elements only: Item and a, not the nested Item.
    EXPECT_EQ(names("*"), (Lines{"Item1", "a"}));
    // The prefix is ignored and needs no declaration; axis syntax and a mid-path "//" are not
    // understood and select nothing.
    EXPECT_EQ(names("p:Item"), (Lines{"Item1"}));
    EXPECT_EQ(names("child::Item"), Lines{});
    EXPECT_EQ(names("a//Item"), Lines{});

    NodeId item = idc_select_nodes(*doc, root, "Item").front();
    IdcFieldResult code = idc_evaluate_field(*doc, item, "./Code");
    EXPECT_EQ(code.value, "c");
    EXPECT_EQ(code.count, 1u);
    // A child path with no match leaves the value empty.
    EXPECT_FALSE(idc_evaluate_field(*doc, item, "Nope").value.has_value());
    // Only "@id" before the bar is read.
    EXPECT_EQ(idc_evaluate_field(*doc, item, "@id|@x").value, "1");
}

TEST(IdentityConstraints, DecimalEquality) {
    // Each text with its expected canonical form, or none when it is not a decimal numeral.
    const std::pair<std::string_view, std::optional<std::string_view>> forms[] = {
        {"-0", "0"},         {"+0.000", "0"}, {".", "0"},  {"5.", "5"},   {".5", "0.5"},
        {"-007.50", "-7.5"}, {" 5 ", "5"},    {"1e1", {}}, {"1.2.3", {}}, {"", {}},
        {"-", {}},           {"1 0", {}},
    };
    for (const auto& [text, want] : forms) {
        std::optional<std::string> got = idc_parse_decimal(text);
        EXPECT_EQ(got.has_value(), want.has_value()) << text;
        if (got && want) {
            EXPECT_EQ(*got, *want) << text;
        }
    }
    // Decimal equality applies only when both sides parse, so "A01" and "1e1" compare as texts.
    EXPECT_TRUE(idc_values_equal("01", "1.0"));
    EXPECT_FALSE(idc_values_equal("A01", "A1"));
    EXPECT_FALSE(idc_values_equal("1e1", "10"));
}

}  // namespace
}  // namespace pelvane::xml::xsd
