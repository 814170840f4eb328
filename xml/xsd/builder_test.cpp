// Schema readers and builder: what the lenient readers make of the attributes and children that
// matter, and how the builder fills its maps.
#include "xml/xsd/builder.hpp"

#include <gtest/gtest.h>

#include "xml/xsd/schema_test_support.hpp"

namespace pelvane::xml::xsd {
namespace {

using testing::compile;
using testing::schema_text;

// The target namespace used by kRoot and as the default key namespace of the lookup helpers below.
constexpr std::string_view kTns = "urn:t";

// Looks up a global element by namespace and name. A miss is recorded as a failure and returns a
// static default declaration, so the test can keep checking without dereferencing end().
const ElementDecl& global(const XsdValidator& s, std::string_view name,
                          std::optional<std::string> ns = std::string(kTns)) {
    auto it = s.elements.find(ComponentKey{ns, std::string(name)});
    EXPECT_NE(it, s.elements.end()) << name;
    static const ElementDecl none;
    return it == s.elements.end() ? none : it->second;
}

// Same pattern for complex types, always in kTns; a missing or simple type fails the expectation
// and yields a default ComplexTypeDef.
const ComplexTypeDef& complex_type(const XsdValidator& s, std::string_view name) {
    auto it = s.types.find(ComponentKey{std::string(kTns), std::string(name)});
    EXPECT_TRUE(it != s.types.end() && it->second.complex()) << name;
    static const ComplexTypeDef none;
    return it == s.types.end() || !it->second.complex() ? none : *it->second.complex();
}

// Mirrors complex_type for simple types.
const SimpleTypeDef& simple_type(const XsdValidator& s, std::string_view name) {
    auto it = s.types.find(ComponentKey{std::string(kTns), std::string(name)});
    EXPECT_TRUE(it != s.types.end() && it->second.simple()) << name;
    static const SimpleTypeDef none;
    return it == s.types.end() || !it->second.simple() ? none : *it->second.simple();
}

// The particles of a type whose content is a sequence; any other content fails the expectation and
// gives an empty list.
const std::vector<Particle>& sequence_of(const ComplexTypeDef& t) {
    static const std::vector<Particle> none;
    const auto* seq = std::get_if<ContentSequence>(&t.content);
    EXPECT_NE(seq, nullptr);
    return seq ? seq->particles : none;
}

// std::get throws bad_variant_access when the particle is not an element particle, which fails the
// test.
const ElementDecl& particle_decl(const Particle& p) {
    return std::get<ParticleKindElement>(p.kind).decl;
}

// Renders a type reference as text for comparison: "builtin <xsd name>", "named {ns}name" with
// "(none)" for a missing namespace, or "inline".
std::string describe(const TypeRef& ref) {
    if (const auto* b = std::get_if<BuiltinType>(&ref))
        return "builtin " + std::string(xsd_name(*b));
    if (const auto* n = std::get_if<NamedTypeRef>(&ref))
        return "named {" + n->namespace_uri.value_or("(none)") + "}" + n->name;
    return "inline";
}

// Root attributes that set the target namespace and bind t to it, so that t:-prefixed references
// resolve into kTns.
constexpr std::string_view kRoot = R"(targetNamespace="urn:t" xmlns:t="urn:t")";

TEST(SchemaReaders, TypeNames) {
    // Here p is never bound, xsd is bound to a non-schema namespace, and a schema type named date
    // sits beside the builtin of that name, to show how each QName form resolves.
    XsdValidator s = compile(schema_text(R"(
        <xs:simpleType name="date"><xs:restriction base="xs:string"/></xs:simpleType>
        <xs:element name="a" type="xs:string"/>
        <xs:element name="b" type="xsd:string" xmlns:xsd="urn:not-the-schema-namespace"/>
        <xs:element name="c" type="string"/>
        <xs:element name="d" type="xs:foo"/>
        <xs:element name="e" type="p:T"/>
        <xs:element name="f" type="date"/>
        <xs:element name="g" type="t:date"/>
        <xs:element name="h" type="q:T" xmlns:q="urn:q"/>
        <xs:complexType name="WithAttribute"><xs:attribute name="x" type="p:T"/></xs:complexType>)",
                                         kRoot));
    // a, b, c and f become builtins: b even though its prefix is bound elsewhere, and f even
    // though a schema type named date exists. g names that schema type through t:, d stays a named
    // reference in the schema namespace, the unbound p in e falls back to the target namespace,
    // and h uses its bound namespace.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a", "builtin string"},    {"b", "builtin string"},
        {"c", "builtin string"},    {"d", "named {http://www.w3.org/2001/XMLSchema}foo"},
        {"e", "named {urn:t}T"},    {"f", "builtin date"},
        {"g", "named {urn:t}date"}, {"h", "named {urn:q}T"},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(describe(global(s, name).type_ref), want) << name;
    // Inside a complex type's attribute, the same unbound p:T gives a reference with no namespace,
    // not the target namespace.
    EXPECT_EQ(describe(complex_type(s, "WithAttribute").attributes.at(0).type_ref),
              "named {(none)}T");
}

TEST(SchemaReaders, OccurrencesFlagsAndBlock) {
    // Edge-case occurrence, nillable and block values; the schema-wide blockDefault="#all" matters
    // for j.
    XsdValidator s = compile(schema_text(R"(
        <xs:complexType name="T"><xs:sequence>
          <xs:element name="a" maxOccurs="unbounded"/>
          <xs:element name="b" maxOccurs="UNBOUNDED"/>
          <xs:element name="c" maxOccurs="-1"/>
          <xs:element name="d" maxOccurs=" 2"/>
          <xs:element name="e" minOccurs="+3" maxOccurs="7"/>
          <xs:element name="f" minOccurs="x" nillable="1"/>
          <xs:element name="g" nillable="true" block="#all"/>
          <xs:element name="h" block=""/>
          <xs:element name="i" block="substitution"/>
          <xs:element name="j"/>
        </xs:sequence></xs:complexType>)",
                                         std::string(kRoot) + R"( blockDefault="#all")"));
    const std::vector<Particle>& p = sequence_of(complex_type(s, "T"));
    ASSERT_EQ(p.size(), 10u);
    // Only the exact lowercase "unbounded" is unbounded.
    EXPECT_TRUE(p[0].max_occurs.unbounded);
    // "UNBOUNDED", "-1" and " 2" are all rejected and leave maxOccurs at its default of 1.
    for (int i : {1, 2, 3}) EXPECT_EQ(p[i].max_occurs, MaxOccurs::bounded(1)) << i;
    // A leading plus sign is accepted, so "+3" reads as 3.
    EXPECT_EQ(p[4].min_occurs, 3u);
    EXPECT_EQ(p[4].max_occurs, MaxOccurs::bounded(7));
    // An unreadable minOccurs such as "x" falls back to 1.
    EXPECT_EQ(p[5].min_occurs, 1u);
    // nillable="1" leaves nillable false here, while "true" sets it.
    EXPECT_FALSE(particle_decl(p[5]).nillable);
    EXPECT_TRUE(particle_decl(p[6]).nillable);
    // block="#all" sets both block flags.
    EXPECT_TRUE(particle_decl(p[6]).block_extension && particle_decl(p[6]).block_restriction);
    // An explicit block attribute replaces blockDefault even when it is empty or lists only
    // substitution, so neither flag is set for h or i.
    for (int i : {7, 8})
        EXPECT_FALSE(particle_decl(p[i]).block_extension || particle_decl(p[i]).block_restriction)
            << i;
    // Without a block attribute the schema's blockDefault applies.
    EXPECT_TRUE(particle_decl(p[9]).block_extension && particle_decl(p[9]).block_restriction);
    // Local elements are unqualified without elementFormDefault="qualified".
    EXPECT_FALSE(particle_decl(p[0]).namespace_uri.has_value());
}

TEST(SchemaReaders, SimpleTypes) {
    // Enum mixes valid facets with an unreadable minLength; Tokens, PList, Union and Anon cover a
    // list builtin, an unbound item prefix, a union and an anonymous list base.
    XsdValidator s = compile(schema_text(R"(
        <xs:simpleType name="Enum"><xs:restriction base="xs:string">
          <xs:enumeration value="a"/><xs:minLength value="abc"/><xs:enumeration value="b"/>
          <xs:maxLength value="+4"/>
        </xs:restriction></xs:simpleType>
        <xs:simpleType name="Tokens"><xs:restriction base="xs:NMTOKENS"/></xs:simpleType>
        <xs:simpleType name="PList"><xs:list itemType="p:string"/></xs:simpleType>
        <xs:simpleType name="Union"><xs:union memberTypes="xs:int xs:date"/></xs:simpleType>
        <xs:simpleType name="Anon"><xs:restriction>
          <xs:simpleType><xs:list itemType="xs:int"/></xs:simpleType>
          <xs:length value="2"/>
        </xs:restriction></xs:simpleType>)",
                                         kRoot));
    const SimpleTypeDef& e = simple_type(s, "Enum");
    // The minLength "abc" is dropped, the two enumerations merge into one Enumeration facet at
    // index 0, and "+4" reads as 4, which leaves two facets.
    ASSERT_EQ(e.facets.size(), 2u);
    EXPECT_EQ(std::get<facet::Enumeration>(e.facets[0]).values,
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(std::get<facet::MaxLength>(e.facets[1]).count, 4u);

    const SimpleTypeDef& t = simple_type(s, "Tokens");
    // Restricting the builtin NMTOKENS makes a list of NMTOKEN items while the base stays
    // NMTOKENS.
    EXPECT_TRUE(t.is_list);
    EXPECT_EQ(t.item_builtin, BuiltinType::NMTOKEN);
    EXPECT_EQ(t.base_builtin, BuiltinType::NMTOKENS);

    // An unbound p: prefix on a list item still resolves to builtin String.
    EXPECT_EQ(simple_type(s, "PList").item_builtin, BuiltinType::String);
    const SimpleTypeDef& u = simple_type(s, "Union");
    // A union is read as a String-based type with no facets.
    EXPECT_EQ(u.base_builtin, BuiltinType::String);
    EXPECT_TRUE(u.facets.empty());
    const SimpleTypeDef& a = simple_type(s, "Anon");
    // A restriction whose base is an anonymous list type is itself a list of Int and carries its
    // own length facet.
    EXPECT_TRUE(a.is_list);
    EXPECT_EQ(a.item_builtin, BuiltinType::Int);
    EXPECT_EQ(a.facets.size(), 1u);
}

TEST(SchemaReaders, WildcardNamespaces) {
    // No kRoot here, so the schema has no target namespace and T is keyed under nullopt.
    XsdValidator s = compile(schema_text(R"(
        <xs:complexType name="T"><xs:sequence>
          <xs:any namespace="##targetNamespace ##local urn:a" processContents="lax"/>
          <xs:any namespace="##other" processContents="bogus"/>
          <xs:any namespace=""/>
        </xs:sequence></xs:complexType>)"));
    auto it = s.types.find(ComponentKey{std::nullopt, "T"});
    ASSERT_NE(it, s.types.end());
    const auto& p = std::get<ContentSequence>(it->second.complex()->content).particles;
    const AttributeWildcard& w0 = std::get<ParticleKindAny>(p[0].kind).wildcard;
    // With no target namespace, ##targetNamespace adds nothing to the list, which leaves ##local
    // and urn:a.
    EXPECT_EQ(w0.namespace_constraint.kind, NamespaceConstraint::Kind::List);
    EXPECT_EQ(w0.namespace_constraint.list, (std::vector<std::string>{"##local", "urn:a"}));
    EXPECT_EQ(w0.process_contents, ProcessContents::Lax);
    const AttributeWildcard& w1 = std::get<ParticleKindAny>(p[1].kind).wildcard;
    // ##other carries no namespace here, and the unknown processContents "bogus" falls back to
    // Strict.
    EXPECT_EQ(w1.namespace_constraint.kind, NamespaceConstraint::Kind::Other);
    EXPECT_FALSE(w1.namespace_constraint.namespace_uri.has_value());
    EXPECT_EQ(w1.process_contents, ProcessContents::Strict);
    const AttributeWildcard& w2 = std::get<ParticleKindAny>(p[2].kind).wildcard;
    // An empty namespace attribute gives an empty list, not any namespace.
    EXPECT_EQ(w2.namespace_constraint.kind, NamespaceConstraint::Kind::List);
    EXPECT_TRUE(w2.namespace_constraint.list.empty());
}

TEST(SchemaReaders, WildcardIntersection) {
    using Kind = NamespaceConstraint::Kind;
    // Builds a wildcard from a namespace constraint (kind, namespace, list) and a processContents
    // value.
    auto w = [](Kind kind, std::optional<std::string> ns, std::vector<std::string> list,
                ProcessContents pc) {
        return AttributeWildcard{{kind, ns, list}, pc};
    };
    auto lax = ProcessContents::Lax, skip = ProcessContents::Skip, strict = ProcessContents::Strict;
    // Other T against the list {##local, T, urn:a} keeps only urn:a, and skip with lax gives lax.
    auto r = AttributeWildcard::intersect(w(Kind::Other, "T", {}, skip),
                                          w(Kind::List, {}, {"##local", "T", "urn:a"}, lax));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->namespace_constraint.kind, Kind::List);
    EXPECT_EQ(r->namespace_constraint.list, (std::vector<std::string>{"urn:a"}));
    EXPECT_EQ(r->process_contents, lax);
    // Local and TargetNamespace have nothing in common, so no wildcard results.
    EXPECT_FALSE(AttributeWildcard::intersect(w(Kind::Local, {}, {}, lax),
                                              w(Kind::TargetNamespace, "T", {}, lax)));
    // Any leaves the other side unchanged, and lax with strict gives strict.
    r = AttributeWildcard::intersect(w(Kind::Any, {}, {}, lax), w(Kind::Local, {}, {}, strict));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->namespace_constraint.kind, Kind::Local);
    EXPECT_EQ(r->process_contents, strict);
    // Two lists intersect to the entries they share, a and c.
    r = AttributeWildcard::intersect(w(Kind::List, {}, {"b", "a", "c"}, lax),
                                     w(Kind::List, {}, {"c", "a"}, lax));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->namespace_constraint.list, (std::vector<std::string>{"a", "c"}));
    // A TargetNamespace constraint with no namespace shares nothing with {a}.
    EXPECT_FALSE(AttributeWildcard::intersect(w(Kind::TargetNamespace, std::nullopt, {}, lax),
                                              w(Kind::List, {}, {"a"}, lax)));
    // A list that contains ##local, intersected with Local, gives Local.
    r = AttributeWildcard::intersect(w(Kind::List, {}, {"##local", "a"}, lax),
                                     w(Kind::Local, {}, {}, lax));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->namespace_constraint.kind, Kind::Local);
}

TEST(SchemaReaders, ComplexTypeDerivations) {
    // Ext extends a builtin through simpleContent; OnlyAttributes extends Base with nothing but an
    // attribute; Replaced puts anyAttribute before its complexContent.
    XsdValidator s = compile(schema_text(R"(
        <xs:complexType name="Ext"><xs:simpleContent><xs:extension base="xs:string">
          <xs:attribute name="a"/></xs:extension></xs:simpleContent></xs:complexType>
        <xs:complexType name="Base"><xs:sequence><xs:element name="x"/></xs:sequence></xs:complexType>
        <xs:complexType name="OnlyAttributes"><xs:complexContent><xs:extension base="t:Base">
          <xs:attribute name="b" use="required"/></xs:extension></xs:complexContent></xs:complexType>
        <xs:complexType name="Replaced">
          <xs:anyAttribute/>
          <xs:complexContent><xs:restriction base="t:Base"/></xs:complexContent>
        </xs:complexType>)",
                                         kRoot));
    const ComplexTypeDef& ext = complex_type(s, "Ext");
    EXPECT_EQ(ext.derivation, Derivation::Extension);
    // A builtin base leaves base_type unset, and the builtin is kept in the simple content
    // instead.
    EXPECT_FALSE(ext.base_type.has_value());
    ASSERT_TRUE(std::holds_alternative<ContentSimple>(ext.content));
    EXPECT_EQ(describe(std::get<ContentSimple>(ext.content).base), "builtin string");

    const ComplexTypeDef& only = complex_type(s, "OnlyAttributes");
    // Extending Base with only an attribute is recorded as ContentSimple, with the named base in
    // base_type and use="required" honoured.
    ASSERT_TRUE(std::holds_alternative<ContentSimple>(only.content));
    EXPECT_EQ(only.base_type, (ComponentKey{std::string(kTns), "Base"}));
    EXPECT_TRUE(only.attributes.at(0).required);

    const ComplexTypeDef& replaced = complex_type(s, "Replaced");
    // An anyAttribute placed before complexContent is not kept.
    EXPECT_FALSE(replaced.attribute_wildcard.has_value());
    EXPECT_EQ(replaced.derivation, Derivation::Restriction);
}

TEST(SchemaBuilder, FailuresAndSkips) {
    // Calls the builder directly, unlike compile, so that error results can be inspected.
    auto build = [](const std::string& text) {
        auto doc = parse(text);
        EXPECT_TRUE(doc.has_value());
        return XsdValidator::from_schema_with_composition_state(*doc);
    };
    // A top-level element with ref and no name aborts the build.
    auto r = build(schema_text(R"(<xs:element ref="a"/>)"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Element declaration missing 'name' attribute");
    // An error inside an anonymous top-level type still aborts the build, even though the type
    // itself would be discarded.
    r = build(schema_text(R"(<xs:complexType><xs:attribute type="xs:int"/></xs:complexType>)"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Attribute declaration missing 'name' or 'ref' attribute");
    // An unnamed global attribute, an import, unnamed groups and an element typed from an unread
    // namespace cause no failure; only the element is stored.
    r = build(schema_text(R"(<xs:attribute type="xs:int"/><xs:import namespace="urn:x"/>
        <xs:attributeGroup><xs:attribute name="a"/></xs:attributeGroup><xs:group/>
        <xs:element name="e" type="x:T" xmlns:x="urn:x"/>)"));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->attributes.empty());
    EXPECT_TRUE(r->attribute_groups.empty());
    EXPECT_TRUE(r->types.empty());
    EXPECT_EQ(r->elements.size(), 1u);

    // A document that holds only the document node has no root element.
    Document empty(std::make_shared<const std::string>(""));
    empty.alloc_node(NodeKind::Document, 0);
    r = XsdValidator::from_schema_with_composition_state(empty);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Schema document has no root element");
}

TEST(SchemaBuilder, KeysAndReplacement) {
    // Declarations are read under any root element, and with no targetNamespace the key namespace
    // is nullopt.
    XsdValidator none = compile(
        R"(<other xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="a"/></other>)");
    EXPECT_EQ(none.elements.count(ComponentKey{std::nullopt, "a"}), 1u);
    // targetNamespace="" gives an empty-string namespace, which is a different key from nullopt.
    XsdValidator empty = compile(schema_text(R"(<xs:element name="a"/>)", R"(targetNamespace="")"));
    EXPECT_EQ(empty.elements.count(ComponentKey{std::string(), "a"}), 1u);

    // T is declared twice, and U once as complex and once as simple, to show that a later
    // definition replaces an earlier one of the same name.
    XsdValidator s =
        compile(schema_text(R"(
        <xs:complexType name="T"><xs:attribute name="first"/></xs:complexType>
        <xs:complexType name="T"><xs:attribute name="second"/></xs:complexType>
        <xs:complexType name="U"/><xs:simpleType name="U"><xs:restriction base="xs:int"/></xs:simpleType>
        <xs:element name="q"><xs:complexType><xs:sequence><xs:element name="local"/></xs:sequence>
        </xs:complexType></xs:element>)",
                            std::string(kRoot) + R"( elementFormDefault="qualified")"));
    // The second T replaced the first.
    EXPECT_EQ(complex_type(s, "T").attributes.at(0).name, "second");
    // The simple U replaced the complex U.
    EXPECT_EQ(simple_type(s, "U").base_builtin, BuiltinType::Int);
    const auto& inner = std::get<InlineTypeRef>(global(s, "q").type_ref).def();
    // With elementFormDefault="qualified", a local element inside an inline type gets the target
    // namespace, as the global element does.
    EXPECT_EQ(particle_decl(sequence_of(*inner.complex()).at(0)).namespace_uri, std::string(kTns));
    EXPECT_EQ(global(s, "q").namespace_uri, std::string(kTns));
}

TEST(SchemaBuilder, GroupsSeeOnlyEarlierGroups) {
    // Early refers to Late before Late is declared; T refers to G, Late and the undeclared
    // Missing.
    XsdValidator s = compile(schema_text(R"(
        <xs:attributeGroup name="Early"><xs:attributeGroup ref="t:Late"/>
          <xs:attribute name="e"/></xs:attributeGroup>
        <xs:attributeGroup name="Late"><xs:attribute name="l"/><xs:anyAttribute namespace="##other"/>
        </xs:attributeGroup>
        <xs:group name="G"><xs:sequence><xs:element name="g"/></xs:sequence></xs:group>
        <xs:complexType name="T"><xs:group ref="t:G"/><xs:attributeGroup ref="t:Late"/>
          <xs:attributeGroup ref="t:Missing"/></xs:complexType>)",
                                         kRoot));
    const AttributeGroupDef& early =
        s.attribute_groups.at(ComponentKey{std::string(kTns), "Early"});
    // The forward reference to Late is dropped, so Early holds only its own attribute e.
    ASSERT_EQ(early.attributes.size(), 1u);
    EXPECT_EQ(early.attributes[0].name, "e");
    const ComplexTypeDef& t = complex_type(s, "T");
    // T copies Late's attribute l and records both attribute group references, though Missing
    // contributes nothing. It also takes Late's ##other wildcard and gets G's sequence as content
    // along with the group reference.
    ASSERT_EQ(t.attributes.size(), 1u);
    EXPECT_EQ(t.attributes[0].name, "l");
    EXPECT_EQ(t.attribute_group_refs.size(), 2u);
    ASSERT_TRUE(t.attribute_wildcard.has_value());
    EXPECT_EQ(t.attribute_wildcard->namespace_constraint.kind, NamespaceConstraint::Kind::Other);
    EXPECT_EQ(particle_decl(sequence_of(t).at(0)).name, "g");
    EXPECT_EQ(t.group_ref, (ComponentKey{std::string(kTns), "G"}));
}

TEST(SchemaBuilder, SubstitutionGroupsAreClosed) {
    // A→B→C is a chain whose top, C, is undeclared and reached unprefixed; X and Y form a cycle.
    XsdValidator s = compile(schema_text(R"(
        <xs:element name="A" substitutionGroup="t:B"/>
        <xs:element name="B" substitutionGroup="C"/>
        <xs:element name="X" substitutionGroup="t:Y"/>
        <xs:element name="Y" substitutionGroup="t:X"/>)",
                                         kRoot));
    auto key = [](std::string_view n) { return ComponentKey{std::string(kTns), std::string(n)}; };
    // B lists only A, and C lists A and B through the chain. X and Y each list both, including
    // themselves, because the cycle walk adds a member to its own group.
    EXPECT_EQ(s.substitution_groups.at(key("B")), (std::vector<ComponentKey>{key("A")}));
    EXPECT_EQ(s.substitution_groups.at(key("C")), (std::vector<ComponentKey>{key("A"), key("B")}));
    EXPECT_EQ(s.substitution_groups.at(key("X")), (std::vector<ComponentKey>{key("X"), key("Y")}));
    EXPECT_EQ(s.substitution_groups.at(key("Y")), (std::vector<ComponentKey>{key("X"), key("Y")}));
}

// Which restrictions count as lists never depends on the order the type map is visited in.
TEST(SchemaBuilder, ListRestrictionChainsResolveFully) {
    // A list L of int, followed by twelve restrictions each based on the previous one, so marking
    // them all as lists may take several sweeps depending on the order in which the type map is
    // visited.
    std::string body = R"(<xs:simpleType name="L"><xs:list itemType="xs:int"/></xs:simpleType>)";
    std::string previous = "L";
    for (int i = 1; i <= 12; ++i) {
        std::string name = "R" + std::to_string(i);
        body += "<xs:simpleType name=\"" + name + "\"><xs:restriction base=\"t:" + previous +
                "\"><xs:maxLength value=\"3\"/></xs:restriction></xs:simpleType>";
        previous = name;
    }
    // Item restricts int with one maxInclusive facet; Items refers to it as t:Item, and the inline
    // list in e refers to it unprefixed.
    body += R"(<xs:simpleType name="Item"><xs:restriction base="xs:int"><xs:maxInclusive value="5"/>
        </xs:restriction></xs:simpleType>
        <xs:simpleType name="Items"><xs:list itemType="t:Item"/></xs:simpleType>
        <xs:element name="e"><xs:simpleType><xs:list itemType="Item"/></xs:simpleType></xs:element>)";
    XsdValidator s = compile(schema_text(body, kRoot));
    for (int i = 1; i <= 12; ++i) {
        const SimpleTypeDef& r = simple_type(s, "R" + std::to_string(i));
        // Every restriction in the chain ends up as a list of Int.
        EXPECT_TRUE(r.is_list) << i;
        EXPECT_EQ(r.item_builtin, BuiltinType::Int) << i;
    }
    const SimpleTypeDef& items = simple_type(s, "Items");
    EXPECT_EQ(items.item_builtin, BuiltinType::Int);
    // The named item type's single maxInclusive facet is copied into item_facets.
    EXPECT_EQ(items.item_facets.size(), 1u);
    const SimpleTypeDef& inline_list =
        *std::get<InlineTypeRef>(global(s, "e").type_ref).def().simple();
    // The inline list resolves its unprefixed item type into the target namespace and gets the
    // same builtin and facet.
    EXPECT_EQ(inline_list.item_builtin, BuiltinType::Int);
    EXPECT_EQ(inline_list.item_facets.size(), 1u);
}

}  // namespace
}  // namespace pelvane::xml::xsd
