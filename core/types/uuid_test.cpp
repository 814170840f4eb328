// ImfUuid text forms, rejection texts and the optional-element reader.
#include "core/types/uuid.hpp"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include <gtest/gtest.h>

namespace pelvane::types {
namespace {

// The expected output of to_string for every accepted spelling below: lower case, hyphenated, with
// no prefix and no braces.
constexpr std::string_view kCanonical = "0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b";

// All nine spellings must reduce to the same 16 bytes, checked through both to_string and the fmt
// formatter. They cover a prefix in lower, upper or mixed case, the bare 32 digits, braces with
// and without the prefix, and upper-case digits.
TEST(ImfUuidTest, AcceptedFormsGiveTheSameValue) {
    const std::string_view inputs[] = {
        "urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b",
        "0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b",
        "0f3c4a527e4b4a8e9d2b3c1a5e6f7a8b",
        "{0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b}",
        "0F3C4A52-7E4B-4A8E-9D2B-3C1A5E6F7A8B",
        "urn:uuid:0F3C4A527E4B4A8E9D2B3C1A5E6F7A8B",
        "urn:uuid:{0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b}",
        "URN:UUID:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b",
        "Urn:Uuid:0F3C4A52-7E4B-4A8E-9D2B-3C1A5E6F7A8B",
    };
    for (auto input : inputs) {
        auto uuid = ImfUuid::parse(input);
        ASSERT_TRUE(uuid.has_value()) << input;
        EXPECT_EQ(to_string(*uuid), kCanonical) << input;
        EXPECT_EQ(fmt::format("{}", *uuid), kCanonical);
    }
}

// Each rejected text must fail with an error that holds the input exactly as given, untrimmed, so
// a leading space and a trailing newline survive into the error. The cases are a space in place of
// the colon, a misspelled prefix, one digit too few or too many, a hyphen moved by one place, a
// non-hex digit, an unclosed brace and empty text.
TEST(ImfUuidTest, RejectedFormsCarryTheWholeInput) {
    const std::string_view inputs[] = {
        "urn:uuid 0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b",
        "urn:uuld:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b",
        " 0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b",
        "0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b\n",
        "0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8",
        "0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8bb",
        "0f3c4a527-e4b-4a8e-9d2b-3c1a5e6f7a8b",
        "0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8g",
        "{0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b",
        "",
    };
    for (auto input : inputs) {
        auto uuid = ImfUuid::parse(input);
        ASSERT_FALSE(uuid.has_value()) << input;
        EXPECT_EQ(uuid.error(), ImfTypeError::invalid_uuid(std::string(input)));
    }
    // The message wording is pinned here, so changing the text of invalid_uuid breaks this
    // assertion.
    EXPECT_EQ(ImfUuid::parse("nope").error().message(),
              "Invalid UUID 'nope': expected urn:uuid:<uuid> or bare UUID");
}

// parse_urn accepts the prefix in either letter case but refuses a bare UUID. Both kinds of
// failure, a missing prefix and bad digits after it, carry the whole input as the error's text.
TEST(ImfUuidTest, ParseUrnRequiresThePrefix) {
    EXPECT_TRUE(ImfUuid::parse_urn("urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b").has_value());
    EXPECT_TRUE(ImfUuid::parse_urn("URN:UUID:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b").has_value());
    auto bare = ImfUuid::parse_urn(kCanonical);
    ASSERT_FALSE(bare.has_value());
    EXPECT_EQ(bare.error().text, kCanonical);
    auto bad = ImfUuid::parse_urn("urn:uuid:xyz");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text, "urn:uuid:xyz");
}

// The bare lower-case spelling and the prefixed upper-case one parse to equal values. The to_json
// overload writes the canonical string, quoted, into the JSON.
TEST(ImfUuidTest, EqualityHashAndJson) {
    auto a = ImfUuid::parse(kCanonical);
    auto b = ImfUuid::parse("urn:uuid:0F3C4A527E4B4A8E9D2B3C1A5E6F7A8B");
    auto c = ImfUuid::parse("00000000-0000-0000-0000-000000000001");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
    // a and b are equal and so hash alike, so three insertions leave two elements.
    std::unordered_set<ImfUuid> set = {*a, *b, *c};
    EXPECT_EQ(set.size(), 2u);
    nlohmann::ordered_json json = *a;
    EXPECT_EQ(json.dump(), "\"0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b\"");
}

// Only the empty string means absent. White space is not trimmed, so "  " is an invalid identifier
// whose error text is the two spaces.
TEST(ImfUuidTest, OptionalElementTextIsAbsentOnlyWhenEmpty) {
    auto empty = read_optional_uuid_text("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->has_value());
    auto blank = read_optional_uuid_text("  ");
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error().text, "  ");
    auto value = read_optional_uuid_text(kCanonical);
    ASSERT_TRUE(value.has_value() && value->has_value());
    EXPECT_EQ(to_string(**value), kCanonical);
}

}  // namespace
}  // namespace pelvane::types
