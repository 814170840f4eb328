// Lenient field readers: absent on empty text, trimming, and the one failing reader.
#include "core/types/readers.hpp"

#include <gtest/gtest.h>

namespace pelvane::types {
namespace {

// Every case in the table must succeed, and blank text gives an absent rate.
TEST(FieldReadersTest, EditRate) {
    struct Case {
        std::string_view text;
        std::optional<EditRate> rate;
    };
    // Spaces around "/" and a plain space-separated pair read the same.
    const Case cases[] = {
        {"24/1", EditRate{24, 1}},
        {"24 / 1", EditRate{24, 1}},
        {"30000/1001", EditRate{30000, 1001}},
        {" 25 1 ", EditRate{25, 1}},
        {"", std::nullopt},
        {" \n ", std::nullopt},
    };
    for (const auto& c : cases) {
        auto rate = de_optional_edit_rate(c.text);
        ASSERT_TRUE(rate.has_value()) << c.text;
        EXPECT_EQ(*rate, c.rate) << c.text;
    }
    // The error shows the text after both trimming and the replacement of '/'.
    auto zero = de_optional_edit_rate(" 24/0 ");
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().message(), "Invalid edit rate '24 0': expected 'numerator denominator'");
    // A doubled "/" still reads as 24/1.
    EXPECT_EQ(de_optional_edit_rate("24//1").value(), std::optional<EditRate>(EditRate{24, 1}));
    // Three numbers fail, and the error's text keeps all three after replacement.
    auto three = de_optional_edit_rate("24/1/1");
    ASSERT_FALSE(three.has_value());
    EXPECT_EQ(three.error().text, "24 1 1");
}

// Blank text is absent for both readers. An unknown symbol is kept as Other with its trimmed text.
TEST(FieldReadersTest, LanguageTagAndMcaSymbol) {
    EXPECT_EQ(de_optional_language_tag("  en-GB "), LanguageTag{"en-GB"});
    EXPECT_EQ(de_optional_language_tag(" \t "), std::nullopt);
    EXPECT_EQ(de_optional_mca_tag_symbol(" LFE1 "), (McaTagSymbol{McaTagSymbol::Kind::Lfe, {}}));
    EXPECT_EQ(de_optional_mca_tag_symbol(" "), std::nullopt);
    EXPECT_EQ(de_optional_mca_tag_symbol(" Lc "), (McaTagSymbol{McaTagSymbol::Kind::Other, "Lc"}));
}

TEST(FieldReadersTest, LanguageTagList) {
    // Empty items between commas are dropped, and each item is trimmed.
    const auto tags = de_optional_language_tag_list("en, fr,,de ");
    EXPECT_EQ(tags, (std::vector<LanguageTag>{{"en"}, {"fr"}, {"de"}}));
    // Only commas separate items, so "en fr" is a single tag.
    EXPECT_EQ(de_optional_language_tag_list("en fr"), (std::vector<LanguageTag>{{"en fr"}}));
    EXPECT_TRUE(de_optional_language_tag_list("").empty());
    // A list made only of blank items gives no tags.
    EXPECT_TRUE(de_optional_language_tag_list(" , ,").empty());
}

// Blank text is absent before from_ul is ever called.
TEST(FieldReadersTest, UlTypes) {
    EXPECT_EQ(de_optional_ul_type<VideoCodec>("   "), std::nullopt);
    // White space before the prefix is trimmed by the reader, so the label still resolves.
    EXPECT_EQ(
        de_optional_ul_type<VideoCodec>(" urn:smpte:ul:060e2b34.0401010d.04010202.03010100")->kind,
        VideoCodec::Kind::Jpeg2000);
    // An unmatched label is not absent: it becomes Unknown carrying the trimmed text.
    const auto unknown = de_optional_ul_type<ColorPrimaries>("  urn:smpte:ul:bogus ");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(*unknown, (ColorPrimaries{ColorPrimaries::Kind::Unknown, "urn:smpte:ul:bogus"}));
    // Text without the "urn:smpte:ul:" prefix also resolves, as these two cases expect.
    EXPECT_EQ(
        de_optional_ul_type<TransferCharacteristic>("060e2b34.04010101.04010101.010b0000")->kind,
        TransferCharacteristic::Kind::Hlg);
    EXPECT_EQ(de_optional_ul_type<CodingEquations>("060e2b34.04010101.04010101.02010000")->kind,
              CodingEquations::Kind::Bt601);
}

TEST(FieldReadersTest, ColorSiting) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> value;
    };
    // Numbers pass without being checked against the name table, so 7 is accepted. Names match in
    // any case and with surrounding white space.
    const Case cases[] = {
        {"7", 7u},
        {"+3", 3u},
        {" 4294967295 ", 4294967295u},
        {"Rec709", 4u},
        {"REC601", 4u},
        {"CoSiting", 0u},
        {"HorizontalMidpoint", 1u},
        {"horizcositing", 1u},
        {"ThreeTap", 2u},
        {" quincunx ", 3u},
        {"LineAlternating", 5u},
        {"verticalmidpoint", 6u},
        {"UnknownSiting", 255u},
        {"Rec 601", std::nullopt},
        {"midpoint", std::nullopt},
        {"", std::nullopt},
        {"4294967296", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(de_optional_color_siting(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace pelvane::types
