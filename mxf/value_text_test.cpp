// Leaf value texts: a table per kind with its edge values.
#include "mxf/value_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pelvane::mxf {
namespace {

using B = std::vector<std::uint8_t>;

// Dereferences the result of from_urn with no check, so every URN passed here has to parse; all
// the literals in these tests are written to do so.
Auid ul(std::string_view text) {
    return *Auid::from_urn(text);
}

// Wraps a type detail in a TypeDefinition named "T" under the given identification. The default
// identification matters only where the renderer looks at the type's own identity: the Character
// cases pass different identifications, and those choose how the bytes are decoded.
TypeDefinition type_of(TypeDetail detail,
                       std::string_view id = "urn:smpte:ul:060e2b34.01040101.0f000000.00000000") {
    return TypeDefinition{ul(id), "T", "", std::move(detail)};
}

// Renders against an empty dictionary and no label resolver, so it only suits kinds that need
// neither. The static dictionary is built once and shared by every call.
std::string text(const TypeDefinition& t, const B& b) {
    static const MetaDictionary no_types;
    return render_text_value(t, b, no_types, nullptr).text;
}

// hex_bytes writes lowercase pairs separated by spaces, and hex_bytes_compact joins them; both
// give empty text for no bytes. A UUID keeps its bytes in the given order, grouped 4-2-2-2-6. A
// UMID is eight dot-separated groups of four bytes.
TEST(ValueText, HexAndIdentifierForms) {
    EXPECT_EQ(hex_bytes(B{0x06, 0x0E}), "06 0e");
    EXPECT_EQ(hex_bytes_compact(B{0x06, 0x0E}), "060e");
    EXPECT_EQ(hex_bytes(B{}), "");
    EXPECT_EQ(hex_bytes_compact(B{}), "");
    B uuid{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
           0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_EQ(format_uuid_bytes(uuid), "urn:uuid:01234567-89ab-cdef-fedc-ba9876543210");
    B umid(32);
    for (int i = 0; i < 32; ++i) umid[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(
        format_umid_bytes(umid),
        "urn:smpte:umid:00010203.04050607.08090a0b.0c0d0e0f.10111213.14151617.18191a1b.1c1d1e1f");
}

// An integer is written in decimal only when the byte count equals the declared size. A UInt32
// given two bytes, or a declared size of six, falls back to spaced hex, and no bytes give empty
// text. Signedness picks the reading of the same bytes: 0xFF is 255 unsigned and -1 signed, and 80
// 00 is 32768 or -32768.
TEST(ValueText, Integers) {
    struct Case {
        std::uint8_t size;
        bool is_signed;
        B bytes;
        const char* text;
    };
    const Case cases[] = {
        {1, false, {0xFF}, "255"},
        {1, true, {0xFF}, "-1"},
        {2, true, {0x80, 0x00}, "-32768"},
        {2, false, {0x80, 0x00}, "32768"},
        {4, false, {0x00, 0x01}, "00 01"},  // UInt32 with two bytes
        {8, true, {0x80, 0, 0, 0, 0, 0, 0, 0}, "-9223372036854775808"},
        {8, false, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615"},
        {6, false, {1, 2, 3, 4, 5, 6}, "01 02 03 04 05 06"},
        {4, true, {}, ""},
    };
    // int() widens the uint8_t size so the failure message prints it as a number rather than as a
    // character.
    for (const auto& c : cases)
        EXPECT_EQ(text(type_of(IntegerTypeDef{c.size, c.is_signed}), c.bytes), c.text)
            << int(c.size) << " " << hex_bytes(c.bytes);
}

// Sizes 2, 4 and 8 are read big-endian as half, single and double. The text is the shortest that
// reads back, with no exponent, so the 1e20 double prints all 21 digits. Every NaN prints "NaN",
// whatever its sign or payload. Negative zero keeps its sign. Halves go through a double, so the
// smallest subnormal prints a double's shortest digits. Two bytes under size 4, or size 16, give
// hex.
TEST(ValueText, FloatsAreShortestPositionalText) {
    struct Case {
        std::uint8_t size;
        B bytes;
        const char* text;
    };
    const Case cases[] = {
        {4, {0x3F, 0x80, 0x00, 0x00}, "1"},
        {4, {0x3D, 0xCC, 0xCC, 0xCD}, "0.1"},
        {4, {0x7F, 0xC0, 0x00, 0x00}, "NaN"},
        {4, {0xFF, 0xC0, 0x00, 0x01}, "NaN"},  // negative NaN with payload
        {4, {0x7F, 0x80, 0x00, 0x00}, "inf"},
        {4, {0xFF, 0x80, 0x00, 0x00}, "-inf"},
        {4, {0x80, 0x00, 0x00, 0x00}, "-0"},
        {8, {0x44, 0x15, 0xAF, 0x1D, 0x78, 0xB5, 0x8C, 0x40}, "100000000000000000000"},  // 1e20
        {8, {0x3E, 0x7A, 0xD7, 0xF2, 0x9A, 0xBC, 0xAF, 0x48}, "0.0000001"},              // 1e-7
        {8, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, "0.1"},
        {8, {0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, "NaN"},
        {2, {0x3C, 0x00}, "1"},
        {2, {0xC0, 0x00}, "-2"},
        {2, {0x35, 0x55}, "0.333251953125"},
        {2, {0x00, 0x01}, "0.00000005960464477539063"},  // smallest subnormal, as a double
        {2, {0x7C, 0x00}, "inf"},
        {2, {0x7E, 0x00}, "NaN"},
        {2, {0x80, 0x00}, "-0"},
        {4, {0x3F, 0x80}, "3f 80"},
        {16, B(16), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(type_of(FloatTypeDef{c.size}), c.bytes), c.text) << hex_bytes(c.bytes);
}

// The integer types an enumeration may stand on, as the registers define them, and a rename.
MetaDictionary integer_types() {
    // Builds the dictionary an enumeration looks its element type up in: four integers under their
    // register identifications, a Rename of the unsigned 8-bit type, and a four-byte float under
    // another identification.
    MetaDictionary dict;
    const struct {
        const char* ul;
        IntegerTypeDef integer;
    } integers[] = {
        {"urn:smpte:ul:060e2b34.01040101.01010100.00000000", {1, false}},  // UInt8
        {"urn:smpte:ul:060e2b34.01040101.01010200.00000000", {2, false}},  // UInt16
        {"urn:smpte:ul:060e2b34.01040101.01010400.00000000", {8, false}},  // UInt64
        {"urn:smpte:ul:060e2b34.01040101.01010500.00000000", {1, true}},   // Int8
    };
    // Each integer is keyed by the identification given here, not by type_of's default, so an
    // enumeration finds it through its element type.
    for (const auto& i : integers) dict.add(type_of(i.integer, i.ul));
    // The Rename's base is UInt8, so an enumeration on it reads bytes exactly as one on UInt8 once
    // the rename is followed: 0xFF gives 255 and "UnknownSiting".
    dict.add(type_of(RenameTypeDef{ul("urn:smpte:ul:060e2b34.01040101.01010100.00000000")},
                     "urn:smpte:ul:060e2b34.01040101.0f000100.00000000"));
    dict.add(type_of(FloatTypeDef{4}, "urn:smpte:ul:060e2b34.01040101.01020100.00000000"));
    return dict;
}

// The bytes are read as an integer whose sign comes from the element type found in dict. The
// elements are then searched for that value; a match prints its name, and no match prints the
// number. Matching keeps the sign: s(-1) misses 65535, and u(255) misses Int8's -1. Four bytes
// under UInt8 still read as 1 and give "True", so the byte count sets the reading width. Three
// bytes give hex, and none give empty text.
TEST(ValueText, EnumerationsReadWithTheirElementTypesSign) {
    constexpr const char* kUInt8 = "urn:smpte:ul:060e2b34.01040101.01010100.00000000";
    constexpr const char* kUInt16 = "urn:smpte:ul:060e2b34.01040101.01010200.00000000";
    constexpr const char* kUInt64 = "urn:smpte:ul:060e2b34.01040101.01010400.00000000";
    constexpr const char* kInt8 = "urn:smpte:ul:060e2b34.01040101.01010500.00000000";
    constexpr const char* kRenamedUInt8 = "urn:smpte:ul:060e2b34.01040101.0f000100.00000000";
    constexpr const char* kFloat = "urn:smpte:ul:060e2b34.01040101.01020100.00000000";
    constexpr const char* kAbsent = "urn:smpte:ul:060e2b34.01040101.0f000200.00000000";
    // s and u build element values that carry their sign, and the sign decides the matches below.
    const auto s = EnumerationValue::of_signed;
    const auto u = EnumerationValue::of_unsigned;
    const std::vector<EnumerationElement> boolean{{"False", s(0)}, {"True", s(1)}};
    const std::vector<EnumerationElement> siting{{"CoSiting", s(0)}, {"UnknownSiting", u(255)}};
    struct Case {
        const char* element_type;
        std::vector<EnumerationElement> elements;
        B bytes;
        const char* text;
    };
    const Case cases[] = {
        {kUInt8, boolean, {0x01}, "True"},
        {kUInt8, boolean, {0x02}, "2"},
        {kUInt8, boolean, {0xFF}, "255"},
        {kUInt8, boolean, {}, ""},
        {kUInt8, boolean, {0, 0, 1}, "00 00 01"},
        {kUInt8, boolean, {0, 0, 0, 1}, "True"},
        {kUInt8, siting, {0xFF}, "UnknownSiting"},
        {kUInt8, siting, {0x80}, "128"},
        {kRenamedUInt8, siting, {0xFF}, "UnknownSiting"},
        {kUInt16, {{"Top", u(65535)}}, {0xFF, 0xFF}, "Top"},
        {kUInt16, {}, {0xFF, 0xFF}, "65535"},
        {kUInt16, {{"Minus", s(-1)}}, {0xFF, 0xFF}, "65535"},
        {kUInt64, {{"Top", u(18446744073709551615u)}}, B(8, 0xFF), "Top"},
        {kUInt64, {{"Minus", s(-1)}}, B(8, 0xFF), "18446744073709551615"},
        {kInt8, {{"Minus", s(-1)}}, {0xFF}, "Minus"},
        {kInt8, {{"Top", u(255)}}, {0xFF}, "-1"},
        {kInt8, {}, {0x80}, "-128"},
        // An element type that is no integer, or is missing, keeps the signed reading.
        {kFloat, siting, {0xFF}, "-1"},
        {kAbsent, siting, {0xFF}, "-1"},
    };
    const MetaDictionary dict = integer_types();
    for (const auto& c : cases) {
        auto type = type_of(EnumerationTypeDef{ul(c.element_type), c.elements});
        EXPECT_EQ(render_text_value(type, c.bytes, dict, nullptr).text, c.text)
            << c.element_type << " " << hex_bytes(c.bytes);
    }
}

// Sixteen bytes print as a UL URN in dotted groups of four bytes, and fifteen print as plain hex.
// When a resolver returns text for the label, that text replaces the URN.
TEST(ValueText, ExtendibleEnumerations) {
    auto ext = type_of(ExtEnumTypeDef{});
    B label{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
            0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00};
    EXPECT_EQ(text(ext, label), "urn:smpte:ul:060e2b34.04010101.0d010201.01010100");
    EXPECT_EQ(text(ext, B(label.begin(), label.end() - 1)),
              hex_bytes(B(label.begin(), label.end() - 1)));
    // This resolver answers every label with the same text, so the test shows only that its answer
    // is used, not how labels are looked up.
    struct Resolver : LabelResolver {
        std::optional<std::string> label_text(const Auid&) const override { return "OP1a"; }
    } resolver;
    EXPECT_EQ(render_text_value(ext, label, MetaDictionary{}, &resolver).text, "OP1a");
}

// A String's element identification picks the decoding. ISO 7-bit stops at the first NUL and
// writes bytes above 0x7F as '?'. UTF-16 trims trailing NUL units, escapes inner ones, and follows
// any byte order mark. It gives hex for an odd length or a lone surrogate. UTF-8 trims trailing
// NULs and gives empty text for invalid bytes. A Character type trims nothing: 'a',0 gives
// "a$#x0;". U+FFFF, U+FFFE, ESC, DEL and U+0085 are escaped and set the flag, but TAB passes.
TEST(ValueText, CharactersAndStrings) {
    const Auid iso7 = ul("urn:smpte:ul:060e2b34.01040101.01100300.00000000");
    const Auid utf16 = ul("urn:smpte:ul:060e2b34.01040101.01100100.00000000");
    const Auid utf8 = ul("urn:smpte:ul:060e2b34.01040101.01100500.00000000");
    auto string_of = [](const Auid& ch) { return type_of(StringTypeDef{ch}); };
    struct Case {
        TypeDefinition type;
        B bytes;
        std::string text;
        bool escaped;
    };
    const Case cases[] = {
        {string_of(iso7), {'A', 'B', 0, 'C'}, "AB", false},
        {string_of(iso7), {'A', 0xE9}, "A?", false},
        {string_of(iso7), {0x1B, 'x'}, "$#x1b;x", true},
        {string_of(utf16), {0x00, 0x41, 0x00, 0x00}, "A", false},
        {string_of(utf16), {0x00, 0x41, 0x00}, "00 41 00", false},
        {string_of(utf16), {0xD8, 0x00}, "d8 00", false},
        {string_of(utf16), {0xFF, 0xFE, 0x41, 0x00}, "A", false},
        {string_of(utf16), {0xFE, 0xFF, 0x00, 0x41}, "A", false},
        {string_of(utf16), {0xEF, 0xBB, 0xBF, 'x'}, "x", false},
        {string_of(utf16), {0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80", false},
        {string_of(utf16), {0x00, 0x00, 0x00, 0x41}, "$#x0;A", true},
        {string_of(utf16), {0x00, 0x09, 0x00, 0x85, 0x00, 0xE9}, "\t$#x85;\xC3\xA9", true},
        {string_of(utf8), {'h', 'i', 0, 0}, "hi", false},
        {string_of(utf8), {'h', 0xFF}, "", false},
        {string_of(utf8), {0x7F}, "$#x7f;", true},
        {string_of(utf16), {0xFF, 0xFF, 0x00, 0x41}, "$#xffff;A", true},  // no XML character
        {string_of(utf16), {0xFE, 0xFF, 0xFF, 0xFE}, "$#xfffe;", true},
        {type_of(CharacterTypeDef{}, "urn:smpte:ul:060e2b34.01040101.01100300.00000000"),
         {'a', 0},
         "a$#x0;",
         true},
        {type_of(CharacterTypeDef{}, "urn:smpte:ul:060e2b34.01040101.01100100.00000000"),
         {0x00, 0x41, 0x00, 0x00},
         "A$#x0;",
         true},
        {type_of(CharacterTypeDef{}, "urn:smpte:ul:060e2b34.01040101.01100500.00000000"),
         {0xC3, 0xA9},
         "\xC3\xA9",
         false},
    };
    for (const auto& c : cases) {
        // The dictionary is empty, yet Strings still decode: the renderer chooses the encoding
        // from the element identification itself, with no lookup.
        auto v = render_text_value(c.type, c.bytes, MetaDictionary{}, nullptr);
        EXPECT_EQ(v.text, c.text) << hex_bytes(c.bytes);
        EXPECT_EQ(v.escaped, c.escaped) << hex_bytes(c.bytes);
    }
}

// Date is a two-byte year padded to four digits, then month and day; a fifth byte is ignored.
// TimeStamp joins date and time with "T" and "Z" and omits a zero fraction. A nonzero fraction is
// multiplied by four and shown as milliseconds: 0x7D is 125 and gives .500, 0x01 gives .004, and
// 0xFA is 250 and gives .1000. Seven TimeStamp bytes, or fifteen UUID bytes, give hex. Rational is
// two big-endian Int32s, so FF FF FF FF over 2 is -1/2.
TEST(ValueText, SpecialRecords) {
    struct Case {
        SpecialRecord record;
        B bytes;
        const char* text;
    };
    const Case cases[] = {
        {SpecialRecord::Date, {0x07, 0xE8, 0x01, 0x09}, "2024-01-09"},
        {SpecialRecord::Date, {0x00, 0x05, 0x01, 0x09, 0xAA}, "0005-01-09"},
        {SpecialRecord::Time, {0x0D, 0x05, 0x09, 0x00}, "13:05:09.00"},
        {SpecialRecord::TimeStamp,
         {0x07, 0xE8, 0x01, 0x09, 0x0D, 0x05, 0x09, 0x00},
         "2024-01-09T13:05:09Z"},
        {SpecialRecord::TimeStamp,
         {0x07, 0xE8, 0x01, 0x09, 0x0D, 0x05, 0x09, 0x7D},
         "2024-01-09T13:05:09.500Z"},
        {SpecialRecord::TimeStamp,
         {0x07, 0xE8, 0x01, 0x09, 0x0D, 0x05, 0x09, 0x01},
         "2024-01-09T13:05:09.004Z"},
        {SpecialRecord::TimeStamp,
         {0x07, 0xE8, 0x01, 0x09, 0x0D, 0x05, 0x09, 0xFA},
         "2024-01-09T13:05:09.1000Z"},
        {SpecialRecord::TimeStamp,
         {0x07, 0xE8, 0x01, 0x09, 0x0D, 0x05, 0x09},
         "07 e8 01 09 0d 05 09"},
        {SpecialRecord::Rational, {0, 0, 0, 0x18, 0, 0, 0, 1}, "24/1"},
        {SpecialRecord::Rational, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}, "-1/2"},
        {SpecialRecord::Version, {1, 2}, "1.2"},
        {SpecialRecord::Uuid, B(15, 0xAB), "ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab"},
        {SpecialRecord::Auid,
         {0x83, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         "urn:uuid:08090a0b-0c0d-0e0f-8301-020304050607"},
        {SpecialRecord::Auid,
         {0x06, 0x0e, 0x2b, 0x34, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         "urn:smpte:ul:060e2b34.01010101.00000000.00000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(special_record_text(c.record, c.bytes), c.text);
    // 9 is the length of the "urn:uuid:" prefix, and 36 is the 32 hex digits plus four hyphens.
    EXPECT_EQ(special_record_text(SpecialRecord::Uuid, B(16, 0xAB)).size(), 9u + 36u);
    // special_record compares the whole identification: the same identification with 02 instead of
    // 01 in its eighth byte gives nullopt.
    EXPECT_EQ(special_record(ul("urn:smpte:ul:060e2b34.01040101.03010700.00000000")),
              SpecialRecord::TimeStamp);
    EXPECT_EQ(special_record(ul("urn:smpte:ul:060e2b34.01040102.03010700.00000000")), std::nullopt);
}

// Opaque, Stream and LensSerialFloat give spaced hex, and so does a Rename whose base cannot be
// found in the empty dictionary.
TEST(ValueText, OpaqueKindsAreHex) {
    for (TypeDetail d : {TypeDetail{OpaqueTypeDef{}}, TypeDetail{StreamTypeDef{}},
                         TypeDetail{LensSerialFloatTypeDef{}}, TypeDetail{RenameTypeDef{}}})
        EXPECT_EQ(text(type_of(d), {0xAB, 0x01}), "ab 01");
}

}  // namespace
}  // namespace pelvane::mxf
