// Language tags and language strings: trimming, display, JSON and member-wise reading.
#include "core/types/language.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelvane::types {
namespace {

// U+00A0 and U+3000 count as Unicode white space, so they are trimmed like ASCII spaces. Every
// blank input fails and reports the input unchanged.
TEST(LanguageTagTest, TrimsAndRejectsEmpty) {
    auto tag = LanguageTag::parse("  en-US\u00A0");
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tag->value, "en-US");
    for (std::string_view blank : {"", "   ", "\t\u3000"}) {
        auto bad = LanguageTag::parse(blank);
        ASSERT_FALSE(bad.has_value());
        EXPECT_EQ(bad.error(), ImfTypeError::invalid_language_tag(std::string(blank)));
    }
    // The message quotes the input exactly as given, spaces included.
    EXPECT_EQ(LanguageTag::parse("   ").error().message(),
              "Invalid language tag '   ': must be non-empty");
}

// Without a language the value is a plain JSON string and displays as the text alone. With one it
// is an object with "$text" before "@language", an order that ordered_json keeps.
TEST(LanguageStringTest, DisplayAndJson) {
    const LanguageString plain{"Title", std::nullopt};
    const LanguageString tagged{"Titre", "fr"};
    EXPECT_EQ(to_string(plain), "Title");
    EXPECT_EQ(fmt::format("{}", tagged), "Titre (fr)");
    nlohmann::ordered_json a = plain;
    nlohmann::ordered_json b = tagged;
    EXPECT_EQ(a.dump(), R"("Title")");
    EXPECT_EQ(b.dump(), R"({"$text":"Titre","@language":"fr"})");
}

// Member order does not matter, keys other than the five known ones are ignored, and a blank
// language becomes absent.
TEST(LanguageStringTest, MembersAreReadByKey) {
    struct Case {
        std::vector<LanguageStringMember> members;
        std::expected<LanguageString, std::string> expected;
    };
    // The last two cases use different keys for the same field, which still count as duplicates.
    const Case cases[] = {
        {{{"$text", "A"}, {"@language", " en "}}, LanguageString{"A", "en"}},
        {{{"@language", "de"}, {"#text", "B"}}, LanguageString{"B", "de"}},
        {{{"$value", "C"}, {"language", "  "}}, LanguageString{"C", std::nullopt}},
        {{{"@other", "x"}, {"@language", "en"}}, LanguageString{"", "en"}},
        {{{"$text", "A"}, {"$value", "B"}}, std::unexpected("duplicate field `text`")},
        {{{"language", "en"}, {"@language", "fr"}}, std::unexpected("duplicate field `language`")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(language_string_from_members(c.members), c.expected);
    }
}

}  // namespace
}  // namespace pelvane::types
