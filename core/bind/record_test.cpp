// The binding conventions, each exercised once on a small record set.
#include "core/bind/record.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace pelvane::bind::test_records {

// Bound through "$text" for the element's own text and through the "@scope" attribute or a "scope"
// child; the label "scope" names it in messages, as the "attribute before child" case shows.
struct Scoped {
    std::string text;
    std::optional<std::string> scope;
};

// A list entry of Doc: Name is required, and Count is optional and read as an unsigned 32-bit
// integer.
struct Item {
    std::string name;
    std::optional<std::uint32_t> count;
};

// One member per binding convention, so that each convention is read once by
// ReadsEveryKindOfMember and fails once among the BindErrors cases.
struct Doc {
    std::string id;
    std::optional<std::string> note;
    std::optional<Scoped> label;
    std::vector<Item> items;
    std::vector<std::string> tags;
    std::optional<bool> flag;
    // Bound with optional<>, so a Doc without an Offset element still reads, as EmptyElements
    // shows.
    std::int32_t offset = 0;
    // Set by read_presence from whether a Signer element appears; what stands inside it is not
    // read.
    bool signer = false;
    std::optional<int> level;
};

// The error type of parse_level; message() gives the exact text the "adapted reader error" case
// expects, for example "bad level 'mid'".
struct LevelError {
    std::string text;
    std::string message() const { return "bad level '" + text + "'"; }
};

// A lenient reader: trimmed text, empty is absent, "high"/"low" known, anything else an error.
std::expected<std::optional<int>, LevelError> parse_level(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Text that is empty after trimming gives absent rather than an error, which is how "<Level>
    // </Level>" leaves level empty.
    if (text.empty()) return std::nullopt;
    if (text == "high") return 2;
    if (text == "low") return 1;
    // Any other word fails and keeps the trimmed text for the message.
    return std::unexpected(LevelError{std::string(text)});
}

constexpr auto bind_record(Tag<Scoped>) {
    return record(optional<&Scoped::text>("$text"),
                  optional<&Scoped::scope>("@scope", "scope").labelled("scope"));
}

// Name is required, so an Item with only a Count fails with "missing field `Name`", even when
// nested in Doc.
constexpr auto bind_record(Tag<Item>) {
    return record(required<&Item::name>("Name"), optional<&Item::count>("Count"));
}

// Declaration order is also the order in which missing members are reported: with neither Id nor
// Item present, the error names Id. Second names such as Comment, Keyword and Flag are other names
// for the same member, so using both is a duplicate.
constexpr auto bind_record(Tag<Doc>) {
    return record(required<&Doc::id>("Id"), optional<&Doc::note>("Note", "Comment"),
                  optional<&Doc::label>("Label"), required_list<&Doc::items>("Item"),
                  list<&Doc::tags>("Tag", "Keyword"), optional<&Doc::flag>("@flag", "Flag"),
                  optional<&Doc::offset>("Offset"), optional<&Doc::signer, read_presence>("Signer"),
                  optional<&Doc::level, adapt<parse_level>>("Level"));
}

// A value type with its own JSON form, and one with none.
struct Code {
    std::string text;
};
// Gives Code a JSON form of its own, a string prefixed "code:", which the JSON writer uses for
// Written::code.
template <typename BasicJsonType>
void to_json(BasicJsonType& json, const Code& code) {
    json = "code:" + code.text;
}
// Has no to_json and so no JSON form; the static_asserts at the end check that this spreads to
// every record holding it.
struct Opaque {
    int bits = 0;
};

// Read from XML once and then written to JSON; its binding mixes reading names, a label and a
// renamed JSON key.
struct Written {
    std::optional<std::string> scope;
    std::string text;
    std::optional<Code> code;
    std::vector<Item> items;
    std::uint64_t size = 0;
};

struct HoldsOpaque {
    std::string id;
    std::optional<Opaque> opaque;
};

struct HoldsHoldsOpaque {
    std::optional<HoldsOpaque> inner;
};

// An adapter that cannot fail: the text becomes the Code as it stands.
Code read_code_text(std::string_view text) {
    return Code{std::string(text)};
}

// A reader that takes the whole Source, ignores it and always yields Opaque{1}.
std::expected<Opaque, BindError> read_opaque(const Source&) {
    return Opaque{1};
}

// labelled("text") changes only the name used in messages, so the JSON key stays "$text", while
// json_named("items") replaces the key "Item".
constexpr auto bind_record(Tag<Written>) {
    return record(optional<&Written::scope>("@scope", "scope"),
                  optional<&Written::text>("$text").labelled("text"),
                  optional<&Written::code, adapt<read_code_text>>("Code"),
                  list<&Written::items>("Item").json_named("items"),
                  optional<&Written::size>("Size"));
}

constexpr auto bind_record(Tag<HoldsOpaque>) {
    return record(required<&HoldsOpaque::id>("Id"),
                  optional<&HoldsOpaque::opaque, &read_opaque>("Opaque"));
}

constexpr auto bind_record(Tag<HoldsHoldsOpaque>) {
    return record(optional<&HoldsHoldsOpaque::inner>("Inner"));
}

}  // namespace pelvane::bind::test_records

namespace pelvane::bind {
namespace {

using test_records::Doc;

TEST(BindRecord, ReadsEveryKindOfMember) {
    // The input has namespace prefixes on the root and on Id, a comment, an unknown element whose
    // own Id and Item are not taken, an unbound attribute and loose text; all of these are
    // skipped.
    auto doc = read_document<Doc>(R"(<?xml version="1.0"?>
<p:Doc xmlns:p="urn:x" xmlns="urn:y" flag="yes" other="skipped">
  <!-- a comment -->
  <p:Id>  urn:1
  </p:Id>
  <Comment>a &amp; b <![CDATA[ <c> ]]> d</Comment>
  <Unknown><Id>not mine</Id><Item/></Unknown>
  <Label scope=" s ">  Title &#32;</Label>
  <Item><Name>one</Name><Count>+7</Count></Item>
  <!-- comments do not end a run -->
  <Item><Name>two</Name><Extra>x</Extra></Item>
  <Tag>t1</Tag><Tag/>
  <Offset>-12</Offset>
  <Signer><Anything>at all</Anything></Signer>
  <Level> high </Level>
  loose text is skipped
</p:Doc>)");
    ASSERT_TRUE(doc) << doc.error().message();
    // The literal new line and spaces around urn:1 stand next to tags, so they are trimmed.
    EXPECT_EQ(doc->id, "urn:1");
    // Trace: "a &amp; b " decodes to "a & b ", the CDATA adds " <c> " and the text after it adds "
    // d", which gives the two double spaces.
    EXPECT_EQ(doc->note, "a & b  <c>  d");  // white space next to CDATA stays
    ASSERT_TRUE(doc->label);
    // The leading spaces are trimmed at the tag, but &#32; is a referenced space, so "Title " plus
    // that space ends in two spaces.
    EXPECT_EQ(doc->label->text, "Title  ");
    // Attribute values are not trimmed.
    EXPECT_EQ(doc->label->scope, " s ");
    ASSERT_EQ(doc->items.size(), 2u);
    EXPECT_EQ(doc->items[0].name, "one");
    // A leading plus sign is accepted.
    EXPECT_EQ(doc->items[0].count, 7u);
    EXPECT_EQ(doc->items[1].name, "two");
    // The unknown Extra child is skipped, and Count stays absent.
    EXPECT_EQ(doc->items[1].count, std::nullopt);
    // An empty Tag element gives an empty string, not a missing entry.
    EXPECT_EQ(doc->tags, (std::vector<std::string>{"t1", ""}));
    // flag comes from the @flag attribute, and "yes" reads as true.
    EXPECT_EQ(doc->flag, true);
    EXPECT_EQ(doc->offset, -12);
    // Presence alone sets signer; the child inside Signer is not looked at.
    EXPECT_TRUE(doc->signer);
    // parse_level trims " high " to "high", which gives 2.
    EXPECT_EQ(doc->level, 2);
}

TEST(BindRecord, EmptyElements) {
    auto doc = read_document<Doc>(
        "<Doc><Id/><Note></Note><Label/><Item><Name/></Item><Level>  </Level></Doc>");
    ASSERT_TRUE(doc) << doc.error().message();
    // An empty required element is present with empty text, so there is no missing-field error.
    EXPECT_EQ(doc->id, "");
    EXPECT_EQ(doc->note, "");  // present, empty
    ASSERT_TRUE(doc->label);
    EXPECT_EQ(doc->label->text, "");
    // With neither a scope attribute nor a scope child, scope stays absent while the text member
    // reads as empty.
    EXPECT_EQ(doc->label->scope, std::nullopt);
    EXPECT_EQ(doc->level, std::nullopt);  // lenient readers give absent
    EXPECT_EQ(doc->flag, std::nullopt);
    EXPECT_TRUE(doc->tags.empty());
    EXPECT_FALSE(doc->signer);
}

TEST(BindRecord, LineEndsAndReferencesAtTextEdges) {
    auto doc = read_document<Doc>(
        "<Doc><Id>\r\n\t&#x20;a\r\nb&#10;\r\n </Id><Item><Name>x</Name></Item></Doc>");
    ASSERT_TRUE(doc) << doc.error().message();
    // Trace: the literal "\r\n\t" before &#x20; is trimmed, the referenced space stays, the inner
    // "\r\n" becomes "\n", &#10; stays, and the literal "\r\n " before the end tag is trimmed.
    EXPECT_EQ(doc->id, " a\nb\n");
}

// White space is removed only where it is written next to a tag: comments and processing
// instructions are not tags (the text runs through them), and CDATA is text kept as it stands.
TEST(BindRecord, TextIsTrimmedOnlyNextToTags) {
    struct Case {
        const char* content;
        const char* text;
    };
    // For example, a comment keeps both spaces in "a  b", a processing instruction is no tag
    // either, an empty CDATA between spaces leaves "", and each CR LF pair becomes one new line.
    for (const auto& c : std::initializer_list<Case>{
             {"\n  plain \n", "plain"},
             {"a <!-- c --> b", "a  b"},
             {"a<?pi x?> b", "a b"},
             {"\n <!-- c -->\n  a\n <!-- d --> \n", "a"},
             {"a <![CDATA[x]]> b", "a x b"},
             {"  <![CDATA[ x ]]>  ", " x "},
             {" <![CDATA[]]> ", ""},
             {"&#32;a&#9;", " a\t"},
             {"a\r\n<!-- c -->\r\nb", "a\n\nb"},
         }) {
        // The same content goes to Id, a required text member, and to Label's "$text", so both
        // paths are checked against the same expected text.
        auto doc = read_document<Doc>(std::string("<Doc><Id>") + c.content + "</Id><Label>" +
                                      c.content + "</Label><Item><Name>n</Name></Item></Doc>");
        ASSERT_TRUE(doc) << c.content << ": " << doc.error().message();
        EXPECT_EQ(doc->id, c.text) << c.content;
        ASSERT_TRUE(doc->label);
        EXPECT_EQ(doc->label->text, c.text) << c.content;  // the same through "$text"
    }
}

TEST(BindRecord, BlankTextBetweenListItemsIsNoContent) {
    // Between the items stand a referenced new line, a referenced space, a blank CDATA section and
    // a comment; none of them breaks the runs of Item or Tag.
    auto doc = read_document<Doc>(
        "<Doc><Id>a</Id><Item><Name>n</Name></Item>&#10;<Item><Name>m</Name></Item><Tag>x</"
        "Tag>&#32;"
        "<Tag>y</Tag><![CDATA[ ]]><!-- c --><Tag>z</Tag></Doc>");
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->items.size(), 2u);
    EXPECT_EQ(doc->tags, (std::vector<std::string>{"x", "y", "z"}));
}

TEST(BindRecord, AListRunsUnderEitherOfItsNames) {
    auto doc = read_document<Doc>(
        "<Doc><Id>a</Id><Item><Name>n</Name></Item><Keyword>k1</Keyword><Keyword>k2</Keyword></"
        "Doc>");
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->tags, (std::vector<std::string>{"k1", "k2"}));
}

struct ErrorCase {
    const char* name;
    const char* xml;
    const char* message;
};

constexpr const char* kItem = "<Item><Name>n</Name></Item>";

class BindErrors : public testing::TestWithParam<ErrorCase> {};

// Each case must fail, and with exactly the listed message.
TEST_P(BindErrors, FailWithTheExactText) {
    const auto& c = GetParam();
    auto doc = read_document<Doc>(c.xml);
    ASSERT_FALSE(doc) << c.name;
    EXPECT_EQ(doc.error().message(), c.message) << c.name;
}

// A list must be one unbroken run: a second run, a run under its other name, or an unknown element
// inside it is a duplicate, and non-blank text or CDATA after an item is an error. Attributes are
// read before children, and the first error in document order wins.
INSTANTIATE_TEST_SUITE_P(
    Conventions, BindErrors,
    testing::Values(
        ErrorCase{"missing", "<Doc><Item><Name>n</Name></Item></Doc>", "missing field `Id`"},
        ErrorCase{"missing required list", "<Doc><Id>a</Id></Doc>", "missing field `Item`"},
        ErrorCase{"missing in child", "<Doc><Id>a</Id><Item><Count>1</Count></Item></Doc>",
                  "missing field `Name`"},
        ErrorCase{"first missing in declaration order", "<Doc><Tag>x</Tag></Doc>",
                  "missing field `Id`"},
        ErrorCase{"duplicate", "<Doc><Id>a</Id><Id>b</Id></Doc>", "duplicate field `Id`"},
        ErrorCase{"duplicate through second name",
                  "<Doc><Id>a</Id><Comment>x</Comment><Note>y</Note></Doc>",
                  "duplicate field `Note`"},
        ErrorCase{
            "second list run",
            "<Doc><Id>a</Id><Item><Name>n</Name></Item><Tag/><Item><Name>m</Name></Item></Doc>",
            "duplicate field `Item`"},
        ErrorCase{"list under its other name", "<Doc><Id>a</Id><Tag/><Keyword/></Doc>",
                  "duplicate field `Tag`"},
        ErrorCase{"run broken by unknown element", "<Doc><Id>a</Id><Tag/><X/><Tag/></Doc>",
                  "duplicate field `Tag`"},
        ErrorCase{
            "text in a run",
            "<Doc><Id>a</Id><Item><Name>n</Name></Item>stray<Item><Name>m</Name></Item></Doc>",
            "unexpected text after an item of list `Item`"},
        ErrorCase{"text after the last item", "<Doc><Id>a</Id><Tag>x</Tag> stray </Doc>",
                  "unexpected text after an item of list `Tag`"},
        ErrorCase{"CDATA after an item", "<Doc><Id>a</Id><Tag>x</Tag><![CDATA[y]]><Tag/></Doc>",
                  "unexpected text after an item of list `Tag`"},
        ErrorCase{"text runs through a comment", "<Doc><Label>a<!-- c -->b<x/></Label></Doc>",
                  "missing field `Id`"},
        ErrorCase{"attribute before child",
                  "<Doc><Id>a</Id><Label scope=\"x\"><scope>y</scope></Label></Doc>",
                  "duplicate field `scope`"},
        ErrorCase{"second text run", "<Doc><Label>a<x/>b</Label></Doc>", "duplicate field `$text`"},
        ErrorCase{"element inside a text member", "<Doc><Id>a<b/></Id></Doc>",
                  "unexpected element `b` inside field `Id`"},
        ErrorCase{"empty number", "<Doc><Offset/></Doc>", "cannot parse integer from empty string"},
        ErrorCase{"bad digit", "<Doc><Offset>1x</Offset></Doc>", "invalid digit found in string"},
        ErrorCase{"sign alone", "<Doc><Offset>+</Offset></Doc>", "invalid digit found in string"},
        ErrorCase{"negative unsigned", "<Doc><Item><Name>n</Name><Count>-1</Count></Item></Doc>",
                  "invalid digit found in string"},
        ErrorCase{"too large", "<Doc><Item><Name>n</Name><Count>4294967296</Count></Item></Doc>",
                  "number too large to fit in target type"},
        ErrorCase{"too small", "<Doc><Offset>-2147483649</Offset></Doc>",
                  "number too small to fit in target type"},
        ErrorCase{"bad boolean attribute", "<Doc flag=\"maybe\"/>",
                  "Invalid boolean value 'maybe'"},
        ErrorCase{"empty boolean element", "<Doc><Flag/></Doc>", "Invalid boolean value ''"},
        ErrorCase{"boolean attribute and element", "<Doc flag=\"1\"><Flag>0</Flag></Doc>",
                  "duplicate field `@flag`"},
        ErrorCase{"adapted reader error", "<Doc><Level>mid</Level></Doc>", "bad level 'mid'"},
        // The first error in document order wins over later errors and missing members.
        ErrorCase{"value before duplicate", "<Doc><Offset>x</Offset><Id>a</Id><Id>b</Id></Doc>",
                  "invalid digit found in string"},
        ErrorCase{"duplicate before value", "<Doc><Id>a</Id><Id>b</Id><Offset>x</Offset></Doc>",
                  "duplicate field `Id`"},
        ErrorCase{"child error when met",
                  "<Doc><Item><Count>x</Count></Item><Id>a</Id><Id>b</Id></Doc>",
                  "invalid digit found in string"},
        ErrorCase{"attributes first", "<Doc flag=\"no way\"><Offset>x</Offset></Doc>",
                  "Invalid boolean value 'no way'"},
        ErrorCase{"not well-formed", "<Doc>\n  <Id>a</Ix>\n</Doc>",
                  "Mismatched end tag: expected </Id>, found </Ix> at line 2, column 13"},
        ErrorCase{"no root", "  ", "Document must have a root element"}),
    [](const testing::TestParamInfo<ErrorCase>& info) {
        // Builds a test name from the case name by turning every character that is not a letter or
        // digit into '_', since gtest parameter names allow only letters, digits and underscores.
        std::string name;
        for (char ch : std::string_view(info.param.name)) name += std::isalnum(ch) ? ch : '_';
        return name;
    });

TEST(BindValues, IntegerLimitsAndSigns) {
    // The largest uint64 reads exactly, and one more overflows.
    EXPECT_EQ(parse_integer<std::uint64_t>("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(parse_integer<std::uint64_t>("18446744073709551616").error(), kIntegerTooLarge);
    EXPECT_EQ(parse_integer<std::int64_t>("-9223372036854775808"), INT64_MIN);
    // A plus sign and a leading zero are accepted, and 255 is the uint8 maximum.
    EXPECT_EQ(parse_integer<std::uint8_t>("+0255"), 255);
    // parse_integer does not skip white space, so " 1" fails on its first character.
    EXPECT_EQ(parse_integer<std::uint8_t>(" 1").error(), kIntegerInvalidDigit);
    // Digits are checked in order: an overflow before a bad digit is reported as the overflow.
    EXPECT_EQ(parse_integer<std::uint8_t>("300x").error(), kIntegerTooLarge);
    // "x300" fails on its first character, before any overflow can happen.
    EXPECT_EQ(parse_integer<std::uint8_t>("x300").error(), kIntegerInvalidDigit);
}

TEST(BindValues, BooleanWords) {
    // Only these spellings count as true; mixed forms such as "tRUE" and the capital "Y" are
    // rejected below.
    for (auto word : {"true", "1", "True", "TRUE", "t", "Yes", "YES", "yes", "y"}) {
        EXPECT_EQ(parse_boolean(word), true) << word;
    }
    for (auto word : {"false", "0", "False", "FALSE", "f", "No", "NO", "no", "n"}) {
        EXPECT_EQ(parse_boolean(word), false) << word;
    }
    for (auto word : {"tRUE", "on", "", " true", "Y"})
        EXPECT_EQ(parse_boolean(word), std::nullopt) << word;
}

// Text where a record holds only elements is skipped, as without a sink, and each place is
// recorded: the element as written, the position of its first character, the text. Blank text,
// text that a member takes and text inside skipped elements are no places.
TEST(BindStrayText, EachPlaceWhereOnlyElementsBelongIsRecorded) {
    const std::string xml =
        "<p:Doc xmlns:p=\"urn:x\">\n"
        "  <Id>a</Id> x&amp;y <Label>own</Label><Unknown>not mine</Unknown>\n"
        "  &#32;<![CDATA[z]]>\n"
        "  <Item>\"<Name>n</Name>\n"
        "    F <Count>1</Count></Item>\n"
        "</p:Doc>";
    StrayTexts stray;
    // Reading with a sink must bind the same values as reading without one, which the next lines
    // compare.
    auto doc = read_document<Doc>(xml, {.stray_texts = &stray});
    ASSERT_TRUE(doc) << doc.error().message();
    auto plain = read_document<Doc>(xml);
    ASSERT_TRUE(plain);
    EXPECT_EQ(doc->label->text, plain->label->text);
    EXPECT_EQ(doc->items[0].count, 1u);

    std::vector<std::string> places;
    for (const auto& place : stray.kept) {
        places.push_back(
            fmt::format("{} {}:{} [{}]", place.element, place.line, place.column, place.excerpt));
    }
    // A referenced space is text, so it starts the second run.
    EXPECT_EQ(places, (std::vector<std::string>{"p:Doc 2:14 [x&y]", "p:Doc 3:3 [ z]",
                                                "Item 4:9 [\"]", "Item 5:5 [F]"}));
    // count equals the number of places found.
    EXPECT_EQ(stray.count, 4u);

    StrayTexts first_only;
    // With limit 1, only the first place is kept, yet count still reaches 4.
    first_only.limit = 1;
    ASSERT_TRUE(read_document<Doc>(xml, {.stray_texts = &first_only}));
    EXPECT_EQ(first_only.kept.size(), 1u);
    EXPECT_EQ(first_only.count, 4u);
}

// A place keeps only the text a report quotes: its first 40 characters, cut between two
// characters however many bytes each takes.
TEST(BindStrayText, APlaceKeepsTheFirstFortyCharacters) {
    auto repeated = [](std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    // Worked cuts: "a" plus 44 three-byte euro signs keeps "a" and 39 of them, which is 40
    // characters; 40 four-byte emoji are kept whole; 41 "b" keep 40.
    const struct {
        std::string text;
        std::string excerpt;
    } cases[] = {
        {"a" + repeated("\u20ac", 44), "a" + repeated("\u20ac", 39)},
        {repeated("\U0001F600", 40), repeated("\U0001F600", 40)},
        {repeated("b", 41), repeated("b", 40)},
        {"x", "x"},
    };
    for (const auto& c : cases) {
        StrayTexts stray;
        ASSERT_TRUE(
            read_document<Doc>("<Doc><Id>a</Id>" + c.text + "<Item><Name>n</Name></Item></Doc>",
                               {.stray_texts = &stray}));
        ASSERT_EQ(stray.kept.size(), 1u);
        EXPECT_EQ(stray.kept[0].excerpt, c.excerpt) << c.text;
    }
}

TEST(BindErrorsCarryPositions, LineAndColumnOfTheOffendingNode) {
    auto doc = read_document<Doc>("<Doc>\n<Id>a</Id>\n  <Id>b</Id></Doc>");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().line, 3u);
    EXPECT_EQ(doc.error().column, 3u);
}

}  // namespace
}  // namespace pelvane::bind

namespace pelvane::bind {
namespace {

using test_records::HoldsHoldsOpaque;
using test_records::HoldsOpaque;
using test_records::Written;

// Keys in declaration order under the first names, whatever the reading names or labels.
TEST(BindJson, WritesEveryMemberInDeclarationOrder) {
    // Size holds the uint64 maximum and must come out as that exact number; the second Item has no
    // Count, which is written as null.
    auto written = read_document<Written>(
        R"(<W scope="s">text<Code>c1</Code><Item><Name>a</Name><Count>3</Count></Item>)"
        R"(<Item><Name>b</Name></Item><Size>18446744073709551615</Size></W>)");
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(to_json_object(*written).dump(),
              R"({"@scope":"s","$text":"text","Code":"code:c1",)"
              R"("items":[{"Name":"a","Count":3},{"Name":"b","Count":null}],)"
              R"("Size":18446744073709551615})");
}

TEST(BindJson, AbsentMembersAreNullAndEmptyListsArrays) {
    // For a default Written, absent optionals are null, the empty string and 0 are written as
    // values, and the empty list is [].
    EXPECT_EQ(to_json_object(Written{}).dump(),
              R"({"@scope":null,"$text":"","Code":null,"items":[],"Size":0})");
}

// The value types written in place give the same form as their own to_json, in either branch.
TEST(BindJson, ValueTypesWrittenInPlaceKeepTheirForm) {
    using namespace types;
    // Writes the value through write_json_value and requires the same text as converting it with
    // JsonValue directly.
    const auto check = [](const auto& value) {
        JsonValue slot;
        detail::write_json_value(slot, value);
        EXPECT_EQ(slot.dump(), JsonValue(value).dump());
        return slot.dump();
    };
    EXPECT_EQ(check(EditRate{24000, 1001}), R"({"numerator":24000,"denominator":1001})");
    EXPECT_EQ(check(LanguageString{"t", "en"}), R"({"$text":"t","@language":"en"})");
    // Without a language, a LanguageString is written as a bare string.
    EXPECT_EQ(check(LanguageString{"t", std::nullopt}), R"("t")");
    EXPECT_EQ(check(McaTagSymbol{McaTagSymbol::Kind::Other, "x"}), R"({"Other":"x"})");
    // A named kind with empty text is written as just its name, while Other and Unknown carry
    // their text in an object.
    EXPECT_EQ(check(McaTagSymbol{McaTagSymbol::Kind::Lfe, ""}), R"("Lfe")");
    EXPECT_EQ(check(VideoCodec{VideoCodec::Kind::Unknown, "u"}), R"({"Unknown":"u"})");
    check(VideoCodec{VideoCodec::Kind::Jpeg2000, ""});
    check(ColorPrimaries{ColorPrimaries::Kind::Unknown, "u"});
    check(ColorPrimaries{ColorPrimaries::Kind::Bt709, ""});
    check(TransferCharacteristic{TransferCharacteristic::Kind::Unknown, "u"});
    check(CodingEquations{CodingEquations::Kind::Unknown, "u"});
}

// These value types take the in-place branch that the test above checks.
static_assert(detail::WritesInPlace<types::EditRate>);
static_assert(detail::WritesInPlace<types::LanguageString>);
static_assert(detail::WritesInPlace<types::McaTagSymbol>);
static_assert(detail::WritesInPlace<types::CodingEquations>);

// A member whose type has no JSON form leaves its record, and every record holding it, without one.
static_assert(!detail::json_writable<test_records::Opaque>());
static_assert(!detail::json_writable<HoldsOpaque>());
static_assert(!detail::json_writable<HoldsHoldsOpaque>());
// Written stays writable because Code has its own to_json.
static_assert(detail::json_writable<Written>());

}  // namespace
}  // namespace pelvane::bind
