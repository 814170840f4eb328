// Register import: the totals of the carried registers, the value rules, and small hand-made
// registers for the skip and failure paths.
#include "mxf/importer.hpp"

#include <gtest/gtest.h>

#include "resources/resources.hpp"

#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace pelvane::mxf {
namespace {

// Dereferences without a check, so it is used only for labels known to parse.
Auid label(std::string_view text) {
    return *Auid::from_urn(text);
}

// Pins the counts read from the embedded registers. Any change to those resources, or to the skip
// rules, moves them.
TEST(Importer, CarriedRegistersGiveTheKnownTotals) {
    ImportStats stats;
    auto dict = import_registers(
        RegisterTexts{resources::elements_xml(), resources::groups_xml(), resources::types_xml()},
        &stats);
    ASSERT_TRUE(dict) << dict.error().message();
    EXPECT_EQ(stats.element_entries, 2979u);
    EXPECT_EQ(stats.contents_records, 2146u);

    std::map<TypeKind, int> kinds;
    int classes = 0, properties = 0, types = 0;
    for (const auto& [id, def] : dict->definitions()) {
        if (std::holds_alternative<ClassDefinition>(def)) ++classes;
        if (std::holds_alternative<PropertyDefinition>(def)) ++properties;
        if (const auto* t = std::get_if<TypeDefinition>(&def)) {
            ++types;
            ++kinds[t->kind()];
        }
    }
    EXPECT_EQ(types, 501);
    EXPECT_EQ(classes, 455);
    // 2146 records but 2033 properties: the other 113 records re-added a key that a property
    // already held, replacing it.
    EXPECT_EQ(properties, 2033);
    // 2989 = 501 types + 455 classes + 2033 properties, so no definition of another kind exists.
    EXPECT_EQ(dict->size(), 2989u);
    // These sum to 501. Float and LensSerialFloat are absent, and std::map equality requires them
    // to stay absent.
    const std::map<TypeKind, int> expected{
        {TypeKind::StrongReference, 171},
        {TypeKind::Set, 120},
        {TypeKind::Enumeration, 59},
        {TypeKind::VariableArray, 44},
        {TypeKind::Rename, 29},
        {TypeKind::Record, 18},
        {TypeKind::WeakReference, 18},
        {TypeKind::Integer, 13},
        {TypeKind::FixedArray, 12},
        {TypeKind::ExtendibleEnumeration, 8},
        {TypeKind::Character, 3},
        {TypeKind::String, 3},
        {TypeKind::Stream, 1},
        {TypeKind::Indirect, 1},
        {TypeKind::Opaque, 1},
    };
    EXPECT_EQ(kinds, expected);

    // A property listed by two groups belongs to the later one and is listed by both.
    std::size_t listed = 0;
    for (const auto& [id, def] : dict->definitions())
        if (std::holds_alternative<ClassDefinition>(def)) listed += dict->members_of(id).size();
    EXPECT_EQ(listed, 2146u);

    const auto* preface =
        dict->get_class(label("urn:smpte:ul:060e2b34.027f0101.0d010101.01012f00"));
    ASSERT_NE(preface, nullptr);
    EXPECT_EQ(preface->symbol, "Preface");
    const auto* uint8 = dict->get_type(label("urn:smpte:ul:060e2b34.01040101.01010100.00000000"));
    ASSERT_NE(uint8, nullptr);
    // The label is looked up with get_type and must read as a one-byte Integer.
    EXPECT_EQ(std::get<IntegerTypeDef>(uint8->detail).size, 1);
}

TEST(Importer, ValueRules) {
    using namespace register_values;
    // boolean trims and lower-cases, while unsigned_decimal below does neither.
    for (auto t : {"true", "TRUE", "Yes", "1", " true\n"}) EXPECT_TRUE(boolean(t)) << t;
    for (auto t : {"no", "0", "false", "maybe", ""}) EXPECT_FALSE(boolean(t)) << t;

    struct Dec {
        std::string_view text;
        std::optional<std::uint64_t> value;
    };
    // "256" and "300" exceed 255. " 8" fails because there is no trimming, and "-1" fails because
    // only '+' is accepted.
    for (auto [text, value] : std::initializer_list<Dec>{{"8", 8},
                                                         {"+8", 8},
                                                         {"255", 255},
                                                         {"256", std::nullopt},
                                                         {"300", std::nullopt},
                                                         {" 8", std::nullopt},
                                                         {"", std::nullopt},
                                                         {"+", std::nullopt},
                                                         {"-1", std::nullopt}})
        EXPECT_EQ(unsigned_decimal(text, 255), value) << text;
    EXPECT_EQ(unsigned_decimal("4294967295", 0xFFFFFFFF), 0xFFFFFFFFu);
    // 4294967296 is one past the maximum, and the long input fails on the overflow check rather
    // than wrapping.
    EXPECT_EQ(unsigned_decimal("4294967296", 0xFFFFFFFF), std::nullopt);
    EXPECT_EQ(unsigned_decimal("99999999999999999999999", 0xFFFFFFFF), std::nullopt);

    const auto s = EnumerationValue::of_signed;
    const auto u = EnumerationValue::of_unsigned;
    // "+7" equals s(7), which equals u(7), since both are {7, false}. 9223372036854775808 needs
    // the unsigned path. One past 2^64 - 1, or one below the int64 minimum, falls back to zero.
    for (const auto& [text, value] :
         std::vector<std::pair<std::optional<std::string_view>, EnumerationValue>>{
             {"-1", s(-1)},
             {"+7", s(7)},
             {"255", u(255)},
             {"Other", s(0)},
             {std::nullopt, s(0)},
             {"9223372036854775808", u(9223372036854775808u)},
             {"18446744073709551615", u(18446744073709551615u)},
             {"18446744073709551616", s(0)},
             {"-9223372036854775808", s(std::numeric_limits<std::int64_t>::min())},
             {"-9223372036854775809", s(0)},
             {"++1", s(0)},
             {"-", s(0)}})
        EXPECT_EQ(enumeration_value(text), value) << text.value_or("(none)");
    // Same bits but different sign flags, so -1 never equals 2^64 - 1.
    EXPECT_NE(s(-1), u(18446744073709551615u));

    EXPECT_EQ(local_tag("3c0a"), 0x3C0A);
    EXPECT_EQ(local_tag("3C0A"), 0x3C0A);
    EXPECT_EQ(local_tag("  3c0a "), 0x3C0A);
    EXPECT_EQ(local_tag("+3c0a"), 0x3C0A);
    // "13c0a" exceeds 0xFFFF, so it gives 0 like an unreadable tag.
    EXPECT_EQ(local_tag("0x3c0a"), 0);
    EXPECT_EQ(local_tag("13c0a"), 0);
    EXPECT_EQ(local_tag(std::nullopt), 0);
}

// Small registers written by hand around one entry under test.
constexpr std::string_view kElementsHead =
    "<ElementsRegister xmlns='http://www.smpte-ra.org/schemas/335/2012'><Entries>"
    "<Entry><UL>urn:smpte:ul:060e2b34.01010101.01010101.00000000</UL><Symbol>Alpha</Symbol>"
    "<NamespaceName>http://a</NamespaceName>"
    "<Type>urn:smpte:ul:060e2b34.01040101.01010100.00000000</Type><Kind>LEAF</Kind></Entry>"
    "<Entry><UL>urn:smpte:ul:060e2b34.01010101.01010102.00000000</UL><Symbol>NoType</Symbol>"
    "</Entry>"
    "<Entry><UL>urn:smpte:ul:060e2b34.01010101.01010103.00000000</UL><Symbol>Node</Symbol>"
    "<Type>urn:smpte:ul:060e2b34.01040101.01010100.00000000</Type><Kind>NODE</Kind></Entry>";
constexpr std::string_view kElementsTail = "</Entries></ElementsRegister>";
constexpr std::string_view kTypesHead =
    "<TypesRegister xmlns='http://www.smpte-ra.org/schemas/2003/2012'><Entries>";
constexpr std::string_view kTypesTail = "</Entries></TypesRegister>";
// Five records, and only the first survives. NoType was dropped by read_elements and Node by the
// NODE filter. 01010109 names no element, and "not a label" does not parse.
constexpr std::string_view kGroupsRegister =
    "<GroupsRegister><Entries><Entry><UL>urn:smpte:ul:060e2b34.027f0101.0d010101.01010100</UL>"
    "<Symbol>G</Symbol><Parent>urn:smpte:ul:060e2b34.027f0101.0d010101.01010000</Parent>"
    "<Contents>"
    "<Record><UL>urn:smpte:ul:060e2b34.01010101.01010101.00000000</UL>"
    "<LocalTag>3c0a</LocalTag><IsUniqueID>yes</IsUniqueID><IsOptional>no</IsOptional></Record>"
    "<Record><UL>urn:smpte:ul:060e2b34.01010101.01010102.00000000</UL></Record>"
    "<Record><UL>urn:smpte:ul:060e2b34.01010101.01010103.00000000</UL></Record>"
    "<Record><UL>urn:smpte:ul:060e2b34.01010101.01010109.00000000</UL></Record>"
    "<Record><UL>not a label</UL></Record>"
    "</Contents></Entry></Entries></GroupsRegister>";

// The RegisterTexts views point into e and t, which each call overwrites.
std::expected<MetaDictionary, ImportError> import_with(std::string_view elements_extra,
                                                       std::string_view type_entries) {
    static std::string e, t;
    e = std::string(kElementsHead) + std::string(elements_extra) + std::string(kElementsTail);
    t = std::string(kTypesHead) + std::string(type_entries) + std::string(kTypesTail);
    return import_registers(RegisterTexts{e, kGroupsRegister, t});
}

// Every entry built here has the label kT, so tests read it back with get_type(kT).
std::string type_entry(std::string_view kind, std::string_view body) {
    return "<Entry><UL>urn:smpte:ul:060e2b34.01040101.0f000000.00000000</UL><Symbol>T</Symbol>"
           "<TypeKind>" +
           std::string(kind) + "</TypeKind>" + std::string(body) + "</Entry>";
}
const Auid kT = label("urn:smpte:ul:060e2b34.01040101.0f000000.00000000");

TEST(Importer, GroupsJoinElementsAndSkipWhatCannotBeRead) {
    auto dict = import_with("", "");
    ASSERT_TRUE(dict) << dict.error().message();
    const auto& group = label("urn:smpte:ul:060e2b34.027f0101.0d010101.01010100");
    ASSERT_EQ(dict->members_of(group).size(), 1u);  // no Type, NODE, unknown, bad UL: skipped
    const auto* d = dict->get_definition(label("urn:smpte:ul:060e2b34.01010101.01010101.00000000"));
    ASSERT_NE(d, nullptr);
    const auto& p = std::get<PropertyDefinition>(*d);
    EXPECT_EQ(p.symbol, "Alpha");
    EXPECT_EQ(p.ns, "http://a");
    EXPECT_EQ(p.local_tag, 0x3C0A);
    // "yes" and "no" go through boolean, so the record is a unique ID and not optional.
    EXPECT_TRUE(p.is_unique_id);
    EXPECT_FALSE(p.is_optional);
    EXPECT_EQ(p.member_of, group);
    const auto* g = dict->get_class(group);
    ASSERT_NE(g, nullptr);
    // No IsConcrete, so concrete. No NamespaceName, so the class namespace is "".
    EXPECT_TRUE(g->is_concrete);
    EXPECT_EQ(g->parent, label("urn:smpte:ul:060e2b34.027f0101.0d010101.01010000"));
    EXPECT_EQ(g->ns, "");
}

TEST(Importer, TypeKindsAndTheirDefaults) {
    // Each call builds a fresh import. It returns nullopt when no type was stored under kT.
    auto one = [](std::string_view kind, std::string_view body) -> std::optional<TypeDefinition> {
        auto dict = import_with("", type_entry(kind, body));
        EXPECT_TRUE(dict) << dict.error().message();
        if (!dict) return std::nullopt;
        const auto* t = dict->get_type(kT);
        return t ? std::optional(*t) : std::nullopt;
    };
    auto i =
        one("Integer", "<TypeSize>8</TypeSize><TypeQualifiers>isNumeric isSigned</TypeQualifiers>");
    EXPECT_EQ(std::get<IntegerTypeDef>(i->detail).size, 8);
    EXPECT_TRUE(std::get<IntegerTypeDef>(i->detail).is_signed);
    // "300" exceeds 255, so size falls back to 1. "IsSigned" does not match the case-sensitive
    // "isSigned".
    i = one("Integer", "<TypeSize>300</TypeSize><TypeQualifiers>IsSigned</TypeQualifiers>");
    EXPECT_EQ(std::get<IntegerTypeDef>(i->detail).size, 1);
    EXPECT_FALSE(std::get<IntegerTypeDef>(i->detail).is_signed);
    // Float without a TypeSize keeps size 4.
    EXPECT_EQ(std::get<FloatTypeDef>(one("Float", "")->detail).size, 4);
    auto fa = one("FixedArray",
                  "<BaseType>urn:smpte:ul:060e2b34.01040101.01010100.00000000</BaseType>"
                  "<TypeSize>16</TypeSize>");
    EXPECT_EQ(std::get<FixedArrayTypeDef>(fa->detail).count, 16u);
    // The first facet's Value starts with "urn:", so the type is extendible with no elements, even
    // though BaseType is missing and the second Value is a number.
    auto ext = one("Enumeration",
                   "<Facets><Facet><Symbol>A</Symbol><Value>urn:smpte:ul:060e2b34.01.01.01.01"
                   "</Value></Facet><Facet><Symbol>B</Symbol><Value>2</Value></Facet></Facets>");
    EXPECT_EQ(ext->kind(), TypeKind::ExtendibleEnumeration);
    EXPECT_TRUE(std::get<ExtEnumTypeDef>(ext->detail).elements.empty());
    auto en = one("Enumeration",
                  "<BaseType>urn:smpte:ul:060e2b34.01040101.01010100.00000000</BaseType><Facets>"
                  "<Facet><Symbol>A</Symbol><Value>-1</Value></Facet><Facet><Value>3</Value>"
                  "</Facet><Facet><Symbol>C</Symbol><Value>Other</Value></Facet></Facets>");
    const auto& elements = std::get<EnumerationTypeDef>(en->detail).elements;
    // The facet with Value 3 has no Symbol and is skipped. "Other" is not a number, so C gets
    // zero.
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].value, EnumerationValue::of_signed(-1));
    EXPECT_EQ(elements[1].name, "C");
    EXPECT_EQ(elements[1].value, EnumerationValue{});
    auto wr = one("WeakReference",
                  "<BaseType>urn:smpte:ul:060e2b34.01040101.01010100.00000000</BaseType><Facets>"
                  "<Facet><Value>urn:smpte:ul:060e2b34.01040101.01010200.00000000</Value></Facet>"
                  "<Facet><Value>bad</Value></Facet><Facet/></Facets>");
    // "bad" does not parse and <Facet/> has no Value, so only one path entry remains.
    EXPECT_EQ(std::get<WeakReferenceTypeDef>(wr->detail).target_path.size(), 1u);
    // Unrecognised kinds store no type at all.
    EXPECT_FALSE(one("Boolean", ""));
    EXPECT_FALSE(one("Unknown", ""));
}

TEST(Importer, FailuresEndTheImportWithTheirText) {
    auto set = import_with("", type_entry("Set", ""));
    ASSERT_FALSE(set);
    // The context is the TypeKind text, a colon and the raw UL text.
    EXPECT_EQ(set.error().message(),
              "Set:urn:smpte:ul:060e2b34.01040101.0f000000.00000000: missing <BaseType>");
    auto member = import_with("", type_entry("Record",
                                             "<Facets><Facet><Symbol>m</Symbol>"
                                             "<Type>nonsense</Type></Facet></Facets>"));
    ASSERT_FALSE(member);
    EXPECT_TRUE(member.error().message().starts_with(
        "Record:urn:smpte:ul:060e2b34.01040101.0f000000.00000000: <Type>: "))
        << member.error().message();
    // A present but malformed Type ends the whole import; an absent Type would only skip the
    // entry.
    auto bad_type = import_with(
        "<Entry><UL>urn:smpte:ul:060e2b34.01010101.0101010a.00000000</UL><Symbol>X</Symbol>"
        "<Type>urn:nothing</Type></Entry>",
        "");
    EXPECT_FALSE(bad_type);
    std::string broken = "<ElementsRegister><Entries>";
    // The elements text is never closed, so parsing fails.
    EXPECT_FALSE(import_registers(RegisterTexts{broken, kGroupsRegister, ""}));
    std::string invalid = "<ElementsRegister>\xff</ElementsRegister>";
    // Caught by the UTF-8 check before any parse.
    EXPECT_FALSE(import_registers(RegisterTexts{invalid, kGroupsRegister, ""}));
}

TEST(Importer, CellBuildsOnceAndRemembersFailure) {
    int runs = 0;
    DictionaryCell failing([&]() -> std::expected<MetaDictionary, ImportError> {
        ++runs;
        return std::unexpected(ImportError{"no"});
    });
    EXPECT_EQ(failing.get(), nullptr);
    EXPECT_EQ(failing.get(), nullptr);
    // Two calls to get, but the failing builder ran only once.
    EXPECT_EQ(runs, 1);
    ASSERT_NE(metadictionary(), nullptr);
    // Built from the embedded registers, with the same pointer on every call.
    EXPECT_EQ(metadictionary(), metadictionary());
}

}  // namespace
}  // namespace pelvane::mxf
