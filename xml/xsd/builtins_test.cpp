/*
 * Tests the built-in datatype helpers through their public functions. They cover a table of
 * values, each checked for its exact single message or for none, and the one-message-per-bad-token
 * behaviour of the list types. Further tests cover findings placed at a parsed node, white-space
 * modes and normalization, the fixed order and round trip of the name table, and the length-facet
 * measures. The ASCII-only name checks, the Unicode white-space helpers and the handling of
 * ill-formed UTF-8 input are tested too. Documents come from parse, and node positions and
 * namespace scope are read from the parsed result.
 */
#include "xml/xsd/builtins.hpp"

#include <gtest/gtest.h>

#include "xml/parser.hpp"

namespace pelvane::xml::xsd {
namespace {

using B = BuiltinType;

// One table row: a datatype, a raw value before normalization, and the exact message expected for
// it.
struct ValueCase {
    B type;
    std::string_view value;
    std::string_view message;  // empty: valid
};

// Valid and invalid forms per datatype, with the exact message of the invalid ones.
const ValueCase kValueCases[] = {
    {B::Boolean, "  true ", ""},
    {B::Boolean, "0", ""},
    {B::Boolean, "True", "'True' is not a valid boolean"},
    {B::Boolean, "yes", "'yes' is not a valid boolean"},
    {B::Boolean, "\u00a0true", ""},  // NBSP is Unicode White_Space and trimmed
    {B::Decimal, "+.5", ""},
    {B::Decimal, "-0", ""},
    {B::Decimal, "007", ""},
    {B::Decimal, "1.", "'1.' is not a valid decimal"},
    {B::Decimal, ".", "'.' is not a valid decimal"},
    {B::Decimal, "+", "'+' is not a valid decimal"},
    {B::Decimal, "1.2.3", "'1.2.3' is not a valid decimal"},
    {B::Decimal, "1e5", "'1e5' is not a valid decimal"},
    {B::Decimal, "\t1.5\n", ""},
    {B::Float, "INF", ""},
    {B::Float, "-INF", ""},
    {B::Float, "NaN", ""},
    {B::Float, "1E-3", ""},
    {B::Float, "5.", ""},
    {B::Double, "1e400", ""},
    {B::Double, ".5e+2", ""},
    {B::Float, "+INF", "'+INF' is not a valid float/double"},
    {B::Float, "inf", "'inf' is not a valid float/double"},
    {B::Double, "-inf", "'-inf' is not a valid float/double"},
    {B::Double, "Infinity", "'Infinity' is not a valid float/double"},
    {B::Double, "-Infinity", "'-Infinity' is not a valid float/double"},
    {B::Float, "NAN", "'NAN' is not a valid float/double"},
    {B::Float, "1e", "'1e' is not a valid float/double"},
    {B::Float, ".", "'.' is not a valid float/double"},
    {B::Float, "1.5f", "'1.5f' is not a valid float/double"},
    {B::UnsignedByte, "255", ""},
    {B::UnsignedByte, "+7", ""},
    {B::UnsignedByte, "256", "'256' is not a valid unsignedByte"},
    {B::UnsignedByte, "-0", "'-0' is not a valid unsignedByte"},
    {B::UnsignedByte, "- 1", "'- 1' is not a valid unsignedByte"},
    {B::UnsignedInt, "-0", "'-0' is not a valid unsignedInt"},
    {B::UnsignedInt, "4294967295", ""},
    {B::UnsignedInt, "4294967296", "'4294967296' is not a valid unsignedInt"},
    {B::UnsignedShort, "65536", "'65536' is not a valid unsignedShort"},
    {B::UnsignedLong, "18446744073709551615", ""},
    {B::UnsignedLong, "18446744073709551616", "'18446744073709551616' is not a valid unsignedLong"},
    {B::Byte, "-128", ""},
    {B::Byte, "-129", "'-129' is not a valid byte"},
    {B::Byte, "0000000127", ""},
    {B::Short, "32768", "'32768' is not a valid short"},
    {B::Int, "-2147483648", ""},
    {B::Int, "2147483648", "'2147483648' is not a valid int"},
    {B::Long, "-9223372036854775808", ""},
    {B::Long, "9223372036854775808", "'9223372036854775808' is not a valid long"},
    {B::Integer, "170141183460469231731687303715884105727", ""},
    {B::Integer, "-170141183460469231731687303715884105728", ""},
    {B::Integer, "170141183460469231731687303715884105728",
     "'170141183460469231731687303715884105728' is not a valid integer"},
    {B::Integer, "+", "'+' is not a valid integer"},
    {B::Integer, "", "'' is not a valid integer"},
    {B::Integer, "1.0", "'1.0' is not a valid integer"},
    {B::Integer, "\u0661", "'\u0661' is not a valid integer"},  // ASCII digits only
    {B::PositiveInteger, "0", "'0' is not a valid positiveInteger"},
    {B::PositiveInteger, "+1", ""},
    {B::NonPositiveInteger, "-0", ""},
    {B::NonPositiveInteger, "1", "'1' is not a valid nonPositiveInteger"},
    {B::NonNegativeInteger, "-0", ""},
    {B::NonNegativeInteger, "-1", "'-1' is not a valid nonNegativeInteger"},
    {B::NegativeInteger, "-0", "'-0' is not a valid negativeInteger"},
    {B::NegativeInteger, "-1", ""},
    {B::Date, "2024-02-29", ""},
    {B::Date, "2023-02-29", "'2023-02-29' is not a valid date"},
    {B::Date, "0000-01-01", "'0000-01-01' is not a valid date"},
    {B::Date, "2000-02-29", ""},
    {B::Date, "1900-02-29", "'1900-02-29' is not a valid date"},
    {B::Date, "-0004-02-29", ""},
    {B::Date, "2024-2-01", "'2024-2-01' is not a valid date"},
    {B::Date, "2024-01-01+01:00", ""},
    {B::Date, "2024-01-01Z", ""},
    {B::Date, "99999-12-31", ""},
    {B::Date, "4294967296-01-01", "'4294967296-01-01' is not a valid date"},
    {B::DateTime, "2024-01-01T24:00:00Z", ""},
    {B::DateTime, "2024-01-01T24:00:01", "'2024-01-01T24:00:01' is not a valid dateTime"},
    {B::DateTime, "2024-01-01 10:00:00", "'2024-01-01 10:00:00' is not a valid dateTime"},
    {B::DateTime, "2024-01-01T10:00:00.25-05:00", ""},
    {B::Time, "10:00:00.5-05:00", ""},
    {B::Time, "10:00", "'10:00' is not a valid time"},
    {B::Time, "10:60:00", "'10:60:00' is not a valid time"},
    {B::Time, "13:20:60", "'13:20:60' is not a valid time"},  // no leap second
    {B::Time, "24:00:00.5", "'24:00:00.5' is not a valid time"},
    {B::Time, "1:00:00", "'1:00:00' is not a valid time"},
    {B::GYear, "2024", ""},
    {B::GYear, "0000", ""},
    {B::GYear, "-0044Z", ""},
    {B::GYear, "224", "'224' is not a valid gYear"},
    {B::GYearMonth, "2024-12+05:00", ""},
    {B::GYearMonth, "2024-13", "'2024-13' is not a valid gYearMonth"},
    {B::GYearMonth, "202-01", "'202-01' is not a valid gYearMonth"},
    {B::GMonth, "--05", ""},
    {B::GMonth, "--05--", ""},
    {B::GMonth, "--13", "'--13' is not a valid gMonth"},
    {B::GMonth, "--05-", "'--05-' is not a valid gMonth"},
    {B::GMonthDay, "--02-29", ""},
    {B::GMonthDay, "--02-30", "'--02-30' is not a valid gMonthDay"},
    {B::GMonthDay, "--04-31", "'--04-31' is not a valid gMonthDay"},
    {B::GDay, "---31", ""},
    {B::GDay, "---32", "'---32' is not a valid gDay"},
    {B::GDay, "---00", "'---00' is not a valid gDay"},
    {B::Duration, "P1Y2M3DT4H5M6.7S", ""},
    {B::Duration, "-P1D", ""},
    {B::Duration, "PT36H", ""},
    {B::Duration, "P0D", ""},
    {B::Duration, "PT1S", ""},
    {B::Duration, "P", "'P' is not a valid duration"},
    {B::Duration, "PT", "'PT' is not a valid duration"},
    {B::Duration, "P1DT", "'P1DT' is not a valid duration"},
    {B::Duration, "P1M2Y", "'P1M2Y' is not a valid duration"},
    {B::Duration, "PT.5S", "'PT.5S' is not a valid duration"},
    {B::Duration, "PT1.S", "'PT1.S' is not a valid duration"},
    {B::Duration, "+P1D", "'+P1D' is not a valid duration"},
    {B::Duration, "P1.5Y", "'P1.5Y' is not a valid duration"},
    {B::HexBinary, "0a ff", ""},
    {B::HexBinary, "", ""},
    {B::HexBinary, "abc", "'abc' is not valid hexBinary"},
    {B::HexBinary, "0g", "'0g' is not valid hexBinary"},
    {B::Base64Binary, "QQ==", ""},
    {B::Base64Binary, "QU Jj\nRA==", ""},
    {B::Base64Binary, "", ""},
    {B::Base64Binary, "QQ=", "'QQ=' is not valid base64Binary"},
    {B::Base64Binary, "Q===", "'Q===' is not valid base64Binary"},
    {B::Base64Binary, "Q=Q=", "'Q=Q=' is not valid base64Binary"},
    {B::AnyURI, "a b", "'a b' is not a valid anyURI"},
    {B::AnyURI, "", ""},
    {B::AnyURI, "urn:uuid:x", ""},
    {B::QName, "a:b", ""},
    {B::QName, "a:b:c", "'a:b:c' is not a valid QName"},
    {B::QName, ":b", "':b' is not a valid QName"},
    {B::Language, "en-US", ""},
    {B::Language, "x-klingon", ""},
    {B::Language, "toolongtag-US", "'toolongtag-US' is not a valid language tag"},
    {B::Language, "en-", "'en-' is not a valid language tag"},
    {B::Language, "1en", "'1en' is not a valid language tag"},
    {B::Name, ":a-b.c", ""},
    {B::Name, "\u00e9", "'\u00e9' is not a valid Name"},
    {B::Name, "1a", "'1a' is not a valid Name"},
    {B::NCName, "_a.b-c", ""},
    {B::NCName, "a:b", "'a:b' is not a valid NCName/ID/IDREF"},
    {B::ID, "", "'' is not a valid NCName/ID/IDREF"},
    {B::IDREF, "-a", "'-a' is not a valid NCName/ID/IDREF"},
    {B::NMTOKEN, "1:a", ""},
    {B::NMTOKEN, "a b", "'a b' is not a valid NMTOKEN"},
    {B::NOTATION, "a:b", "'a:b' is not a valid NOTATION value"},
    {B::ENTITY, "1", "'1' is not a valid ENTITY value"},
    {B::String, " any\ttext ", ""},
    {B::Token, "\u00e9 x", ""},
    {B::NormalizedString, "a\tb", ""},
    {B::AnyType, "", ""},
    {B::AnySimpleType, "x", ""},
};

// Runs every row through builtin_value_messages: a valid row must give no message, and an invalid
// row exactly one, equal to the expected text.
TEST(BuiltinValue, MessagesByDatatype) {
    for (const ValueCase& c : kValueCases) {
        std::vector<std::string> messages = builtin_value_messages(c.value, c.type);
        if (c.message.empty()) {
            // The streamed message is evaluated only when the expectation fails, which means
            // messages is non-empty, so front() has an element there.
            EXPECT_TRUE(messages.empty())
                << xsd_name(c.type) << " '" << c.value << "': " << messages.front();
        } else {
            // ASSERT ends the whole test at the first row with the wrong number of messages, so
            // later rows are not reported until that row passes.
            ASSERT_EQ(messages.size(), 1u) << xsd_name(c.type) << " '" << c.value << "'";
            EXPECT_EQ(messages.front(), c.message);
        }
    }
}

TEST(BuiltinValue, MessageShowsNormalizedUntrimmedValue) {
    // Collapse turns the tab into a space and drops it at the end; NBSP survives collapse.
    EXPECT_EQ(builtin_value_messages("\tyes\t", B::Boolean).front(),
              "'yes' is not a valid boolean");
    // NBSP is not one of the four XML space characters, so collapse keeps it. Trimming removes it
    // before the check, and the message shows the normalized value with the NBSP still in it.
    EXPECT_EQ(builtin_value_messages("\u00a0yes", B::Boolean).front(),
              "'\u00a0yes' is not a valid boolean");
}

// The expected messages for a list value, in order; empty when every token is valid.
struct ListCase {
    B type;
    std::string_view value;
    std::vector<std::string> messages;
};

TEST(BuiltinValue, TokenListsReportEachBadToken) {
    // Covers a single bad token, blank lists that give only the empty-list message, several bad
    // tokens reported in order, and a non-ASCII token failing the ASCII-only check.
    const ListCase cases[] = {
        {B::IDREFS, "a 1b c", {"'1b' is not a valid IDREF in IDREFS"}},
        {B::IDREFS, "  ", {"IDREFS must contain at least one IDREF"}},
        {B::NMTOKENS, "", {"NMTOKENS must contain at least one token"}},
        {B::NMTOKENS,
         "a b\u00e9 c* d",
         {"'b\u00e9' is not a valid NMTOKEN in NMTOKENS",
          "'c*' is not a valid NMTOKEN in NMTOKENS"}},
        {B::ENTITIES, "\t", {"ENTITIES must contain at least one ENTITY"}},
        {B::ENTITIES,
         "x 2 y 3",
         {"'2' is not a valid ENTITY in ENTITIES", "'3' is not a valid ENTITY in ENTITIES"}},
        {B::IDREFS, "a\u00a0b", {}},  // split at Unicode white space
    };
    // Whole vectors are compared, so both the order and the count of messages matter.
    for (const ListCase& c : cases)
        EXPECT_EQ(builtin_value_messages(c.value, c.type), c.messages) << c.value;
}

TEST(BuiltinValue, FindingCarriesNodePosition) {
    auto document = parse("<r>\n  <count>x</count></r>");
    ASSERT_TRUE(document.has_value());
    // Child 1 of r is the count element, which follows the white-space text in front of it.
    NodeId element = document->children(*document->document_element()).at(1);
    std::vector<ValidationError> findings;
    validate_builtin_value("x", B::Int, *document, element, findings);
    // A valid value appends nothing, so only the first call's finding remains.
    validate_builtin_value("7", B::Int, *document, element, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, "'x' is not a valid int");
    EXPECT_EQ(findings[0].line, document->node_line(element));
    EXPECT_EQ(findings[0].column, document->node_column(element));
    EXPECT_EQ(findings[0].line, 2u);
    // element_path holds just the element's local name.
    EXPECT_EQ(findings[0].element_path, "count");
}

TEST(Whitespace, ModesAndNormalization) {
    // Checks all 46 built-ins against the rule whitespace_for_type uses: preserve for three types,
    // replace for normalizedString and collapse otherwise.
    for (BuiltinType t : kAllBuiltinTypes) {
        WhitespaceMode expected = WhitespaceMode::Collapse;
        if (t == B::String || t == B::AnyType || t == B::AnySimpleType)
            expected = WhitespaceMode::Preserve;
        if (t == B::NormalizedString) expected = WhitespaceMode::Replace;
        EXPECT_EQ(whitespace_for_type(t), expected) << xsd_name(t);
    }
    // Mixes tab, CR, LF, spaces and an NBSP. Replace maps each of the four XML characters to one
    // space and keeps the NBSP; collapse also joins runs and trims the ends, but treats the NBSP
    // as ordinary text.
    std::string_view text = "\t a\r\n\nb  \u00a0c ";
    EXPECT_EQ(apply_whitespace_normalization(text, WhitespaceMode::Preserve), text);
    EXPECT_EQ(apply_whitespace_normalization(text, WhitespaceMode::Replace), "  a   b  \u00a0c ");
    EXPECT_EQ(apply_whitespace_normalization(text, WhitespaceMode::Collapse), "a b \u00a0c");
    // Text made only of XML white space collapses to empty.
    EXPECT_EQ(apply_whitespace_normalization(" \t\n", WhitespaceMode::Collapse), "");
}

TEST(BuiltinNames, FixedOrderAndRoundTrip) {
    EXPECT_EQ(kAllBuiltinTypes.size(), 46u);
    EXPECT_EQ(xsd_name(kAllBuiltinTypes.front()), "string");
    EXPECT_EQ(xsd_name(kAllBuiltinTypes.back()), "anySimpleType");
    // Pins two enum values, so a reordering of the enum or its table is caught.
    EXPECT_EQ(static_cast<int>(B::DateTime), 18);
    EXPECT_EQ(static_cast<int>(B::QName), 30);
    // The XSD name of every type must map back to that type.
    for (BuiltinType t : kAllBuiltinTypes) EXPECT_EQ(builtin_from_xsd_name(xsd_name(t)), t);
    EXPECT_EQ(display_name(B::NonNegativeInteger), "NonNegativeInteger");
    EXPECT_EQ(display_name(B::IDREFS), "IDREFS");
    // Lookup is case-sensitive and does not strip prefixes.
    EXPECT_EQ(builtin_from_xsd_name("DateTime"), std::nullopt);
    EXPECT_EQ(builtin_from_xsd_name("xs:string"), std::nullopt);
}

TEST(TypeAwareLength, CountsByDatatype) {
    // Prefix p is declared on r and q on e, so both are in scope at e; their URIs have 6 and 5
    // characters.
    auto document = parse("<r xmlns:p='urn:ab'><e xmlns:q='urn:x'/></r>");
    ASSERT_TRUE(document.has_value());
    // e is the only child of r, hence index 0.
    NodeId e = document->children(*document->document_element()).at(0);
    struct Case {
        B type;
        std::string_view value;
        std::uint64_t length;
    };
    // Base64 "QQ= =" loses its space and two pads, leaving 2 characters and 2 * 3 / 4 = 1 octet,
    // and a blank base64 value is 0. hexBinary "abc" gives 3 / 2 = 1, and NOTATION counts all
    // three characters of "a:b".
    const Case cases[] = {
        {B::String, "\u00e4\u00e4\u00e4", 3},  // characters, not bytes
        {B::String, " a ", 3},
        {B::QName, " local ", 5},
        {B::QName, "p:ab", 2 + 6},  // local part plus the URI of the prefix
        {B::QName, "q:ab", 2 + 5},  // declared on the node itself
        {B::QName, "z:ab", 2},      // unresolved prefix adds nothing
        {B::QName, ":ab", 2},
        {B::Base64Binary, "QUJD", 3},
        {B::Base64Binary, "QQ= =", 1},
        {B::Base64Binary, " ", 0},
        {B::HexBinary, " 0aff ", 2},
        {B::HexBinary, "abc", 1},
        {B::NOTATION, "a:b", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(type_aware_length(c.value, c.type, *document, e), c.length)
            << xsd_name(c.type) << " '" << c.value << "'";
}

// Non-ASCII letters such as é fail, while Name accepts ':' and NMTOKEN accepts a lone '-'.
TEST(Names, AsciiOnly) {
    EXPECT_TRUE(is_valid_ncname("_x1.-"));
    EXPECT_FALSE(is_valid_ncname(""));
    EXPECT_FALSE(is_valid_ncname("\u00e9t\u00e9"));
    EXPECT_FALSE(is_valid_ncname("a:b"));
    EXPECT_TRUE(is_valid_name("a:b"));
    EXPECT_TRUE(is_valid_nmtoken("-"));
    EXPECT_FALSE(is_valid_nmtoken(""));
}

TEST(WhiteSpaceText, TrimSplitRemove) {
    // The spaces trimmed here are Unicode White_Space beyond the four XML characters.
    EXPECT_EQ(trim_white_space("\u00a0 a b\u2003"), "a b");
    // é is not white space and stays.
    EXPECT_EQ(trim_white_space("\u00e9"), "\u00e9");
    EXPECT_EQ(trim_white_space(" \u3000 "), "");
    // NBSP splits tokens just as a space does, and runs and ends give no empty pieces.
    EXPECT_EQ(split_white_space(" a\u00a0b  c "), (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_TRUE(split_white_space(" \t").empty());
    // The spaces, NBSP and newline are dropped while the padding is kept.
    EXPECT_EQ(remove_white_space(" Q Q\u00a0=\n= "), "QQ==");
}

TEST(BuiltinValue, IllFormedUtf8IsInvalidNeverACrash) {
    // Values reach here from parsed documents, so this only guards the helpers' bounds.
    const std::string_view texts[] = {"\xe2\x80",     "\x80",   "a\xc3",
                                      "\xf0\x9f\x98", " \xff ", "\xe2\x80\xa8\xe2"};
    // Each text is a truncated or stray UTF-8 sequence. Every type is run on it, and neither the
    // character count nor the trimmed length may exceed the byte count.
    for (std::string_view text : texts) {
        for (BuiltinType t : kAllBuiltinTypes) builtin_value_messages(text, t);
        EXPECT_LE(count_characters(text), text.size());
        EXPECT_LE(trim_white_space(text).size(), text.size());
        split_white_space(text);
        remove_white_space(text);
    }
    // The 0xFF byte is not an ASCII digit, so the int check yields exactly one message.
    EXPECT_EQ(builtin_value_messages("1\xff", B::Int).size(), 1u);
}

}  // namespace
}  // namespace pelvane::xml::xsd
