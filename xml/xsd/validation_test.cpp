// Instance validation: typing (xsi:nil, xsi:type with derivation and blocking), simple content,
// attributes and wildcards, and the greedy content models with their exact findings.
#include "xml/xsd/validation.hpp"

#include <gtest/gtest.h>

#include "xml/xsd/builder.hpp"
#include "xml/xsd/schema_test_support.hpp"

namespace pelvane::xml::xsd {
namespace {

using testing::compile;
using testing::messages;
using testing::schema_text;
using testing::validate;

using Lines = std::vector<std::string>;

// One table row: the instance is parsed and validated whole, and expected holds every finding in
// order as validate renders it, ending in "@line:column name".
struct Case {
    std::string_view name;
    std::string_view instance;
    Lines expected;
};

// Each comparison covers the full list, order included, and streams the row's name into a failure,
// so a mismatch names its row while the later rows still run.
void run_cases(const XsdValidator& schema, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(validate(schema, std::string(c.instance)), c.expected) << c.name;
}

// Children are matched left to right and no particle is retried with a different count, so once a
// particle stops short, the children after it are reported rather than re-matched.
TEST(XsdValidation, SequencesAreGreedyWithoutBacktracking) {
    XsdValidator s = compile(schema_text(R"(
        <xs:element name="one"><xs:complexType><xs:sequence>
          <xs:element name="A"/><xs:element name="B"/></xs:sequence></xs:complexType></xs:element>
        <xs:element name="opt"><xs:complexType><xs:sequence>
          <xs:element name="A" minOccurs="0"/><xs:element name="B" minOccurs="0"/>
        </xs:sequence></xs:complexType></xs:element>
        <xs:element name="rep"><xs:complexType><xs:sequence minOccurs="0" maxOccurs="unbounded">
          <xs:element name="A" type="xs:int"/><xs:element name="B"/></xs:sequence></xs:complexType>
        </xs:element>
        <xs:element name="max"><xs:complexType><xs:sequence>
          <xs:element name="A" maxOccurs="2"/><xs:element name="A" minOccurs="0"/>
        </xs:sequence></xs:complexType></xs:element>
        <xs:element name="nested"><xs:complexType><xs:sequence>
          <xs:sequence><xs:element name="A"/><xs:element name="B"/></xs:sequence>
          <xs:element name="C"/></xs:sequence></xs:complexType></xs:element>)"));
    // Positions count characters from 1: in "<one><A/><C/></one>" the C starts at column 10, after
    // the nine characters of "<one><A/>". A missing particle has no node, so it and its sequence
    // report at the parent's 1:1. In "maxOccurs reached" the first particle takes two A, the
    // optional one a third, and the fourth A at column 18 is left over. With a nested sequence,
    // both the inner and the outer sequence report "must occur", hence the repeated line. In the
    // "rep" case, the int finding at column 18 survives the abandoned second pass.
    run_cases(
        s, {
               {"missing B, then C",
                "<one><A/><C/></one>",
                {"Expected at least 1 occurrence(s) of element 'B', found 0 @1:1 B",
                 "Sequence must occur at least 1 time(s), found 0 @1:1 one",
                 "Unexpected element 'C' in sequence @1:10 C"}},
               {"optional particles out of order",
                "<opt><B/><A/></opt>",
                {"Unexpected element 'A' in sequence @1:10 A"}},
               {"abandoned second pass keeps the findings of its children",
                "<rep><A>1</A><B/><A>x</A></rep>",
                {"'x' is not a valid int @1:18 A", "Unexpected element 'A' in sequence @1:18 A"}},
               {"maxOccurs leaves the rest for the next particle", "<max><A/><A/><A/></max>", {}},
               {"maxOccurs reached",
                "<max><A/><A/><A/><A/></max>",
                {"Unexpected element 'A' in sequence @1:18 A"}},
               {"nested sequence with findings ends the outer pass",
                "<nested><A/><C/></nested>",
                {"Expected at least 1 occurrence(s) of element 'B', found 0 @1:1 B",
                 "Sequence must occur at least 1 time(s), found 0 @1:1 nested",
                 "Sequence must occur at least 1 time(s), found 0 @1:1 nested",
                 "Unexpected element 'C' in sequence @1:13 C"}},
               {"empty content of a required sequence",
                "<one/>",
                {"Expected at least 1 occurrence(s) of element 'A', found 0 @1:1 A",
                 "Sequence must occur at least 1 time(s), found 0 @1:1 one"}},
           });
}

// A choice takes one alternative per occurrence, while an all group takes its elements in any
// order, at most once each.
TEST(XsdValidation, ChoicesAndAllGroups) {
    XsdValidator s = compile(schema_text(R"(
        <xs:element name="ch"><xs:complexType><xs:choice>
          <xs:element name="A"/><xs:element name="B"/></xs:choice></xs:complexType></xs:element>
        <xs:element name="chopt"><xs:complexType><xs:choice>
          <xs:element name="A" minOccurs="0"/><xs:element name="B"/></xs:choice></xs:complexType>
        </xs:element>
        <xs:element name="chmany"><xs:complexType><xs:choice maxOccurs="unbounded">
          <xs:element name="A" minOccurs="2" maxOccurs="2"/><xs:element name="B"/>
          <xs:sequence><xs:element name="C"/><xs:element name="D"/></xs:sequence>
        </xs:choice></xs:complexType></xs:element>
        <xs:element name="all"><xs:complexType><xs:all>
          <xs:element name="A"/><xs:element name="B"/><xs:element name="C" minOccurs="0"/>
        </xs:all></xs:complexType></xs:element>)"));
    // In the "chmany" case the first A, at column 9 after "<chmany>", begins a run of one against
    // minOccurs 2. The report is a short-run finding rather than an unexpected element, and the
    // later B, the C D sequence and the A A pair all match. In the all group, the in-document
    // findings come at their columns (14, 18) and the missing required A comes last, at the
    // parent's 1:1.
    run_cases(s,
              {
                  {"no alternative matches",
                   "<ch><C/></ch>",
                   {"Element 'C' does not match any choice alternative @1:5 C",
                    "Unexpected element 'C' after choice @1:5 C"}},
                  {"no children", "<ch/>", {"Expected one of the choice alternatives @1:1 ch"}},
                  {"no children, optional alternative", "<chopt/>", {}},
                  {"a second choice occurrence is unexpected",
                   "<ch><A/><B/></ch>",
                   {"Unexpected element 'B' after choice @1:9 B"}},
                  {"repeated choice with a short run and a nested sequence",
                   "<chmany><A/><B/><C/><D/><A/><A/></chmany>",
                   {"Expected at least 2 occurrence(s) of element 'A' in choice, found 1 @1:9 A"}},
                  {"all group in any order", "<all><B/><A/></all>", {}},
                  {"duplicate and missing in all group",
                   "<all><B/><C/><B/><D/></all>",
                   {"Duplicate element 'B' in all group @1:14 B",
                    "Unexpected element 'D' in all group @1:18 D",
                    "Required element 'A' is missing in all group @1:1 A"}},
              });
}

// Covers xsi:nil on nillable and non-nillable elements, fixed values, simple types holding
// elements, abstract declarations and untyped (anyType) content.
TEST(XsdValidation, TypingNilAndFixedValues) {
    XsdValidator s = compile(schema_text(R"(
        <xs:element name="n" type="xs:int" nillable="true"/>
        <xs:element name="nn" type="xs:int"/>
        <xs:element name="f" type="xs:string" fixed="1"/>
        <xs:element name="IssueDate" type="xs:dateTime"/>
        <xs:element name="imported" type="x:T" fixed="v" xmlns:x="urn:x"/>
        <xs:element name="abstract" abstract="true"/>
        <xs:element name="any"/>
        <xs:element name="declared" type="xs:boolean"/>)"));
    // The xsi prefix is declared with a space on each side, so the string can sit between a tag
    // name and the next attribute.
    const std::string xsi = R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )";
    std::string nil_ws = "<n" + xsi + "xsi:nil=\"true\">  </n>";
    std::string nil_content = "<n" + xsi + "xsi:nil=\"true\">5</n>";
    // A value of " true" with a leading space is not taken as nil, so the content 'x' is then
    // checked as an int.
    std::string nil_space = "<n" + xsi + "xsi:nil=\" true\">x</n>";
    // A value of "1" counts as true, as the finding's wording shows, and the element is not
    // declared nillable.
    std::string nil_non_nillable = "<nn" + xsi + "xsi:nil=\"1\">x</nn>";
    Lines none;
    // Whitespace-only content is accepted as the empty content that nil requires.
    EXPECT_EQ(validate(s, nil_ws), none);
    EXPECT_EQ(validate(s, nil_content),
              Lines{"Element with xsi:nil='true' must have no content @1:1 n"});
    EXPECT_EQ(validate(s, nil_space), Lines{"'x' is not a valid int @1:1 n"});
    EXPECT_EQ(validate(s, nil_non_nillable),
              Lines{"xsi:nil='true' on non-nillable element @1:1 nn"});
    // A fixed value on an xs:string element is compared without trimming, so " 1" differs from
    // "1". The type of the undeclared namespace urn:x leaves the child unchecked, but the fixed
    // value is still compared against the empty text. Under anyType, x and undeclared have no
    // global declaration and are only searched, while declared, at column 9 after "<any><x>", is
    // validated as boolean.
    run_cases(
        s, {
               {"fixed compared as written",
                "<f> 1</f>",
                {"Element 'f' has fixed value '1' but content is ' 1' @1:1 f"}},
               {"simple type with a child element",
                "<IssueDate>2024-<b/>01-01T00:00:00</IssueDate>",
                {"Element 'IssueDate' has simple type 'DateTime' but contains child elements @1:1 "
                 "IssueDate"}},
               {"type of an imported namespace: content unchecked, fixed value checked",
                "<imported><anything/></imported>",
                {"Element 'imported' has fixed value 'v' but content is '' @1:1 imported"}},
               {"abstract element",
                "<abstract/>",
                {"Element 'abstract' is abstract and cannot appear in an instance document @1:1 "
                 "abstract"}},
               {"anyType content validates declared descendants",
                "<any><x><declared>maybe</declared></x><undeclared>text</undeclared></any>",
                {"'maybe' is not a valid boolean @1:9 declared"}},
           });
}

// xsi:type must name a type reached from the declared one through a derivation chain, and any
// blocked derivation step on the way rejects it.
TEST(XsdValidation, XsiTypeDerivationAndBlocking) {
    // Ext extends Base by one step and ExtExt by two. Blocked blocks extension on the type itself,
    // while noext blocks it on the element declaration, giving two distinct findings.
    XsdValidator s = compile(schema_text(R"(
        <xs:complexType name="Base"><xs:sequence><xs:element name="a" type="xs:int"/>
          </xs:sequence></xs:complexType>
        <xs:complexType name="Ext"><xs:complexContent><xs:extension base="t:Base">
          <xs:sequence><xs:element name="b" type="xs:boolean"/></xs:sequence>
          </xs:extension></xs:complexContent></xs:complexType>
        <xs:complexType name="ExtExt"><xs:complexContent><xs:extension base="t:Ext">
          <xs:attribute name="c" type="xs:int"/></xs:extension></xs:complexContent></xs:complexType>
        <xs:complexType name="Other"/>
        <xs:complexType name="Blocked" block="extension"><xs:sequence/></xs:complexType>
        <xs:complexType name="FromBlocked"><xs:complexContent><xs:extension base="t:Blocked"/>
          </xs:complexContent></xs:complexType>
        <xs:element name="e" type="t:Base"/>
        <xs:element name="noext" type="t:Base" block="extension"/>
        <xs:element name="viaType" type="t:Blocked"/>
        <xs:element name="s" type="xs:string"/>)",
                                         R"(targetNamespace="urn:t" xmlns:t="urn:t")"));
    // The default namespace makes the unprefixed name "Ext" resolve to urn:t, as t:Ext does. The
    // local children need xmlns='' because the schema leaves local elements unqualified.
    const std::string head =
        R"(xmlns="urn:t" xmlns:t="urn:t" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")";
    // Builds "<name head xsi:type='type'>body</name>", so each row differs only in element, type
    // name and content.
    auto inst = [&](std::string_view name, std::string_view type, std::string_view body) {
        return "<" + std::string(name) + " " + head + " xsi:type=\"" + std::string(type) + "\">" +
               std::string(body) + "</" + std::string(name) + ">";
    };
    // The xs:string row leaves the xs prefix unbound, so its xsi:type cannot be resolved and is
    // reported as not found. The xs:int row binds xs and then checks the content as int.
    const std::pair<std::string, Lines> cases[] = {
        {inst("e", "t:Ext", "<a xmlns=''>1</a><b xmlns=''>true</b>"), {}},
        {inst("e", "Ext", "<a xmlns=''>1</a><b xmlns=''>x</b>"), {"'x' is not a valid boolean"}},
        {inst("e", "t:ExtExt", "<a xmlns=''>1</a><b xmlns=''>true</b>"), {}},
        {inst("e", "t:Other", ""),
         {"xsi:type 'Other' is not derived from the declared element type"}},
        {inst("e", "t:Nope", ""), {"xsi:type 't:Nope' not found"}},
        {inst("noext", "t:ExtExt", ""),
         {"Type substitution blocked: derivation chain includes extension, which is blocked by "
          "element declaration"}},
        {inst("viaType", "t:FromBlocked", ""),
         {"Type substitution blocked: derivation chain includes extension, which is blocked by "
          "the declared type"}},
        {R"(<s xmlns="urn:t" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="xs:int">x</s>)",
         {"'x' is not a valid int"}},
        {R"(<s xmlns="urn:t" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="xs:string">x</s>)",
         {"xsi:type 'xs:string' not found"}},
        {R"(<s xmlns="urn:t" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="xs:dateTime"><x/></s>)",
         {"Element with xsi:type 'xs:dateTime' must not have child elements"}},
        {R"(<s xmlns="urn:t" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="xs:NOTATION"/>)",
         {"xs:NOTATION cannot be used as the type of an element"}},
    };
    // messages gives only the message text, without position, so these rows state what is found
    // and not where.
    for (const auto& [text, want] : cases) EXPECT_EQ(messages(s, text), want) << text;
}

// A type that derives from itself ends with a finding, never a hang.
TEST(XsdValidation, CyclicDerivationsEnd) {
    // A extends B and B extends A, so following base types never reaches a root.
    XsdValidator s = compile(schema_text(R"(
        <xs:complexType name="A"><xs:complexContent><xs:extension base="t:B">
          <xs:attribute name="a"/></xs:extension></xs:complexContent></xs:complexType>
        <xs:complexType name="B"><xs:complexContent><xs:extension base="t:A">
          <xs:attribute name="b"/></xs:extension></xs:complexContent></xs:complexType>
        <xs:element name="e" type="t:A"/>)",
                                         R"(targetNamespace="urn:t" xmlns:t="urn:t")"));
    // Through the declared type, the limit finding is the last one reported.
    Lines got = messages(s, R"(<e xmlns="urn:t" a="1" b="2"/>)");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "Type derivation chain of 'A' exceeds 50 steps");
    // Through xsi:type, the limit finding for B is the first one reported.
    got = messages(
        s,
        R"(<e xmlns="urn:t" xmlns:t="urn:t" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="t:B"/>)");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "Type derivation chain of 'B' exceeds 50 steps");
}

// Attributes are checked against declared uses, required and prohibited uses, and ##other and
// ##any wildcards in lax and strict modes.
TEST(XsdValidation, AttributesAndWildcards) {
    XsdValidator s = compile(schema_text(R"(
        <xs:attribute name="g" type="xs:int"/>
        <xs:simpleType name="Code"><xs:restriction base="xs:token"><xs:maxLength value="3"/>
          </xs:restriction></xs:simpleType>
        <xs:complexType name="Base"><xs:attribute name="keep" type="xs:int"/>
          <xs:attribute name="drop" use="required"/></xs:complexType>
        <xs:complexType name="Restricted"><xs:complexContent><xs:restriction base="t:Base">
          <xs:attribute name="drop" use="prohibited"/></xs:restriction></xs:complexContent>
        </xs:complexType>
        <xs:element name="plain"><xs:complexType>
          <xs:attribute name="req" type="t:Code" use="required"/>
          <xs:attribute name="pat"><xs:simpleType><xs:restriction base="xs:token">
            <xs:pattern value="[a-z][0-9]"/></xs:restriction></xs:simpleType></xs:attribute>
          </xs:complexType></xs:element>
        <xs:element name="other"><xs:complexType><xs:anyAttribute namespace="##other"
          processContents="lax"/></xs:complexType></xs:element>
        <xs:element name="strict"><xs:complexType><xs:anyAttribute namespace="##any"/>
          </xs:complexType></xs:element>
        <xs:element name="restricted" type="t:Restricted"/>)",
                                         R"(targetNamespace="urn:t" xmlns:t="urn:t")"));
    // The first row shows xs:token collapsing " abc " to three characters, within maxLength 3. The
    // ##other wildcard rejects both unqualified attributes and those in the target namespace
    // urn:t, while it takes urn:o without a declaration because processing is lax. Under strict
    // ##any, t:g is validated against the global g, and o:h fails for want of a declaration.
    // Restricted keeps keep from Base, while its prohibited drop is rejected like any undeclared
    // attribute.
    const std::pair<std::string, Lines> cases[] = {
        {R"(<plain xmlns="urn:t" req=" abc " xsi:schemaLocation="x" xmlns:xsi="urn:unbound"/>)",
         {}},
        {R"(<plain xmlns="urn:t" req="abcd" foo="1"/>)",
         {"Value length 4 exceeds maxLength 3",
          "Attribute 'foo' is not allowed (no wildcard permits additional attributes)"}},
        {R"(<plain xmlns="urn:t"/>)", {"Required attribute 'req' is missing"}},
        {R"(<other xmlns="urn:t" foo="1"/>)",
         {"Attribute 'foo' in namespace '(no namespace)' is not allowed by wildcard constraint"}},
        {R"(<other xmlns="urn:t" xmlns:o="urn:o" o:foo="1"/>)", {}},
        {R"(<other xmlns="urn:t" xmlns:t="urn:t" t:g="1"/>)",
         {"Attribute 'g' in namespace 'urn:t' is not allowed by wildcard constraint"}},
        {R"(<strict xmlns="urn:t" xmlns:t="urn:t" t:g="x"/>)", {"'x' is not a valid int"}},
        {R"(<strict xmlns="urn:t" xmlns:o="urn:o" o:h="x"/>)",
         {"Attribute 'h' in namespace 'urn:o' has no global declaration (strict processContents)"}},
        {R"(<restricted xmlns="urn:t" keep="x"/>)", {"'x' is not a valid int"}},
        {R"(<restricted xmlns="urn:t" drop="1"/>)",
         {"Attribute 'drop' is not allowed (no wildcard permits additional attributes)"}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(messages(s, text), want) << text;
}

// Member, in Head's substitution group, is accepted wherever Head is and validated by its own
// type, boolean.
TEST(XsdValidation, ElementWildcardsAndSubstitutionGroups) {
    XsdValidator s = compile(schema_text(R"(
        <xs:element name="Head" type="xs:int"/>
        <xs:element name="Member" type="xs:boolean" substitutionGroup="t:Head"/>
        <xs:element name="root"><xs:complexType><xs:sequence>
          <xs:element ref="t:Head" maxOccurs="unbounded"/>
          <xs:any namespace="##other" processContents="lax" minOccurs="0" maxOccurs="unbounded"/>
          <xs:any namespace="##targetNamespace" processContents="strict" minOccurs="0"/>
        </xs:sequence></xs:complexType></xs:element>
        <xs:element name="all"><xs:complexType><xs:all><xs:element ref="t:Head"/></xs:all>
          </xs:complexType></xs:element>
        <xs:element name="needs"><xs:complexType><xs:sequence>
          <xs:any namespace="urn:a" minOccurs="2" maxOccurs="2" processContents="skip"/>
        </xs:sequence></xs:complexType></xs:element>)",
                                         R"(targetNamespace="urn:t" xmlns:t="urn:t")"));
    // The lax ##other wildcard takes o:Any without a declaration, and the strict ##targetNamespace
    // wildcard takes Unknown and then finds no declaration. The unqualified Local matches neither
    // wildcard. In the all group, Member fills Head's single slot, so a later Head counts as a
    // duplicate. One urn:a child against minOccurs 2 gives the wildcard finding and fails the
    // sequence.
    const std::pair<std::string, Lines> cases[] = {
        {R"(<root xmlns="urn:t"><Head>1</Head><Member>x</Member><o:Any xmlns:o="urn:o">z</o:Any></root>)",
         {"'x' is not a valid boolean"}},
        {R"(<root xmlns="urn:t"><Head>1</Head><Unknown/></root>)",
         {"No global element declaration found for 'Unknown' (strict wildcard)"}},
        {R"(<root xmlns="urn:t"><Head>1</Head><Head>y</Head></root>)", {"'y' is not a valid int"}},
        {R"(<root xmlns="urn:t"><Head>1</Head><Local xmlns=""/></root>)",
         {"Unexpected element 'Local' in sequence"}},
        {R"(<all xmlns="urn:t"><Member>x</Member></all>)", {"'x' is not a valid boolean"}},
        {R"(<all xmlns="urn:t"><Member>true</Member><Head>1</Head></all>)",
         {"Duplicate element 'Head' in all group"}},
        {R"(<needs xmlns="urn:t"><a:x xmlns:a="urn:a"/></needs>)",
         {"Expected at least 2 element(s) matching wildcard, found 1",
          "Sequence must occur at least 1 time(s), found 0"}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(messages(s, text), want) << text;
}

// Covers list types and their facets, simple content by extension, and the text rules of
// element-only, mixed and empty content.
TEST(XsdValidation, SimpleContentListsAndText) {
    XsdValidator s = compile(schema_text(R"(
        <xs:simpleType name="Ints"><xs:list itemType="xs:int"/></xs:simpleType>
        <xs:simpleType name="Short"><xs:restriction base="t:Ints"><xs:maxLength value="2"/>
          </xs:restriction></xs:simpleType>
        <xs:element name="list" type="t:Short"/>
        <xs:element name="tokens" type="xs:NMTOKENS"/>
        <xs:element name="ext"><xs:complexType><xs:simpleContent><xs:extension base="xs:int">
          <xs:attribute name="u"/></xs:extension></xs:simpleContent></xs:complexType></xs:element>
        <xs:element name="eo"><xs:complexType><xs:sequence><xs:element name="a" minOccurs="0"
          maxOccurs="unbounded"/></xs:sequence></xs:complexType></xs:element>
        <xs:element name="mixed"><xs:complexType mixed="true"><xs:sequence><xs:element name="a"
          minOccurs="0"/></xs:sequence></xs:complexType></xs:element>
        <xs:element name="empty"><xs:complexType/></xs:element>)",
                                         R"(targetNamespace="urn:t" xmlns:t="urn:t" )"
                                         R"(elementFormDefault="qualified")"));
    // " 1 x\n 3 " splits on whitespace into three items: x fails as int, and three items exceed
    // maxLength 2, so both findings arise. In "eo", the text "abc" begins at column 23, after the
    // 18-character start tag and "<a/>", and a text node has no name, hence "(none)". The later
    // "def" adds no second finding. Empty content reports the child element and the text
    // separately.
    run_cases(
        s,
        {
            {"list items and list facet",
             "<list xmlns='urn:t'> 1 x\n 3 </list>",
             {"'x' is not a valid int @1:1 list",
              "List has 3 items, exceeds maxLength 2 @1:1 list"}},
            {"built-in list type",
             "<tokens xmlns='urn:t'>a !b</tokens>",
             {"'!b' is not a valid NMTOKEN in NMTOKENS @1:1 tokens"}},
            {"simple content by extension",
             "<ext xmlns='urn:t' u='1'>z</ext>",
             {"'z' is not a valid int @1:1 ext"}},
            {"text in element-only content, first text node only",
             "<eo xmlns='urn:t'><a/>abc<a/>def</eo>",
             {"Non-whitespace text content is not allowed in element-only content @1:23 (none)"}},
            {"mixed content allows text", "<mixed xmlns='urn:t'>abc<a/>def</mixed>", {}},
            {"empty content",
             "<empty xmlns='urn:t'>t<a/></empty>",
             {"Element should have empty content @1:1 empty",
              "Element should have empty content but contains text @1:1 empty"}},
        });
}

// The derived content is Base's sequence followed by Ext's, so a must come before b and the
// combined sequence accepts each just once.
TEST(XsdValidation, ExtensionConcatenatesSequences) {
    XsdValidator s = compile(schema_text(R"(
        <xs:complexType name="Base"><xs:sequence><xs:element name="a"/></xs:sequence></xs:complexType>
        <xs:complexType name="Ext"><xs:complexContent><xs:extension base="Base">
          <xs:sequence><xs:element name="b"/></xs:sequence></xs:extension></xs:complexContent>
        </xs:complexType>
        <xs:element name="e" type="Ext"/>)"));
    EXPECT_EQ(messages(s, "<e><a/><b/></e>"), Lines{});
    // Without a leading a, the missing a fails the sequence, and b is then unexpected, as in the
    // greedy cases.
    EXPECT_EQ(messages(s, "<e><b/></e>"),
              (Lines{"Expected at least 1 occurrence(s) of element 'a', found 0",
                     "Sequence must occur at least 1 time(s), found 0",
                     "Unexpected element 'b' in sequence"}));
    EXPECT_EQ(messages(s, "<e><a/><b/><a/></e>"), Lines{"Unexpected element 'a' in sequence"});
}

// The violations the sink receives, rendered as the vector form renders them.
Lines validate_into_sink(const XsdValidator& schema, const std::string& instance) {
    // Each failed expectation is recorded, yet an empty list is still returned, so the caller's
    // comparison fails instead of the test crashing.
    auto doc = parse(instance);
    EXPECT_TRUE(doc.has_value());
    Lines out;
    if (!doc) return out;
    NodeId root = *doc->document_element();
    // The root is looked up by local name with no namespace, so only unqualified root elements are
    // found.
    const ElementDecl* decl =
        schema.find_global_element(doc->element(root)->name.local_name, std::nullopt);
    EXPECT_NE(decl, nullptr);
    if (!decl) return out;
    // The sink renders each violation as it arrives, so out's order is the delivery order.
    validate_element(schema, *doc, root, *decl,
                     [&out](ValidationError&& e) { out.push_back(testing::render(e)); });
    return out;
}

// Each row checks the finding count and then that the sink's sequence equals the collected vector,
// element for element.
TEST(XsdValidation, ASinkReceivesWhatTheVectorHolds) {
    XsdValidator s = compile(schema_text(R"(
        <xs:element name="seq"><xs:complexType><xs:sequence>
          <xs:element name="A" type="xs:int"/><xs:element name="B"/></xs:sequence>
          <xs:attribute name="n" type="xs:int"/></xs:complexType></xs:element>
        <xs:element name="alt"><xs:complexType><xs:choice maxOccurs="unbounded">
          <xs:sequence minOccurs="0"><xs:element name="C" type="xs:int"/><xs:element name="D"/>
          </xs:sequence><xs:element name="C"/><xs:element name="E" type="xs:int"/>
        </xs:choice></xs:complexType></xs:element>)"));
    struct Case {
        std::string_view name;
        std::string instance;
        std::size_t count;
    };
    // Fifty unknown children after a missing A. The expected 52 is two findings for A and its
    // sequence, plus one per X, as in "missing B, then C".
    std::string cascade = "<seq>";
    for (int i = 0; i < 50; ++i) cascade += "<X/>";
    cascade += "</seq>";
    // In the last row the one finding left is E's 'y'. The 'x' found inside the dropped sequence
    // alternative must reach neither the vector nor the sink.
    const Case cases[] = {
        {"attribute, value and order", "<seq n=\"x\"><B/><A>y</A><C/></seq>", 6},
        {"a cascade of unexpected elements", cascade, 52},
        // The sequence alternative takes C, finds its value wrong, then gives up for want of D:
        // what it found is dropped with it, and the plain C alternative takes the element.
        {"a dropped choice alternative", "<alt><C>x</C><E>y</E><C>z</C></alt>", 1},
    };
    // The trace names the row on any failure inside the loop, including those raised within
    // validate_into_sink.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lines held = validate(s, c.instance);
        EXPECT_EQ(held.size(), c.count);
        EXPECT_EQ(validate_into_sink(s, c.instance), held);
    }
}

}  // namespace
}  // namespace pelvane::xml::xsd
