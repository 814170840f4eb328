// Marker labels, content kinds and MCA tag symbols: spellings, Other, text and JSON forms.
#include "core/cpl/types/labels.hpp"

#include <gtest/gtest.h>

namespace pelvane::cpl {
namespace {

// Parsing trims surrounding white space, including the newline, and then matches case-sensitively.
// "ffoc" and the unlisted "FFEC" both fall to Other, which keeps the trimmed text. to_string gives
// back that text, or the label's own spelling.
TEST(MarkerLabelTest, TrimmedExactMatch) {
    EXPECT_EQ(MarkerLabel::parse(" FFOC \n"), (MarkerLabel{MarkerLabel::Kind::FFOC, {}}));
    EXPECT_EQ(MarkerLabel::parse("LFHC"), (MarkerLabel{MarkerLabel::Kind::LFHC, {}}));
    EXPECT_EQ(MarkerLabel::parse("ffoc"), (MarkerLabel{MarkerLabel::Kind::Other, "ffoc"}));
    EXPECT_EQ(MarkerLabel::parse(" FFEC "), (MarkerLabel{MarkerLabel::Kind::Other, "FFEC"}));
    EXPECT_EQ(to_string(MarkerLabel::parse("FFMC")), "FFMC");
    EXPECT_EQ(to_string(MarkerLabel::parse(" custom ")), "custom");
}

// Each case gives the input text, the kind that parse must yield and the to_string display. A
// known kind displays as its enumerator name whatever spelling was read.
TEST(ContentKindTest, Spellings) {
    using K = ContentKind::Kind;
    struct Case {
        std::string_view text;
        K kind;
        std::string_view display;
    };
    // Several spellings reach one kind: the abbreviation, hyphenated lower case and lower case
    // without a hyphen. Any other capitalisation, such as "Rating-Bump" or " Psa ", is Other and
    // displays its trimmed text.
    const Case cases[] = {
        {"PSA", K::PublicServiceAnnouncement, "PublicServiceAnnouncement"},
        {"public-service-announcement", K::PublicServiceAnnouncement, "PublicServiceAnnouncement"},
        {" rating-bump ", K::RatingBump, "RatingBump"},
        {"ratingbump", K::RatingBump, "RatingBump"},
        {"feature", K::Feature, "Feature"},
        {"Commercial", K::Commercial, "Commercial"},
        {"Rating-Bump", K::Other, "Rating-Bump"},
        {"FEATURE", K::Other, "FEATURE"},
        {" Psa ", K::Other, "Psa"},
    };
    for (const auto& c : cases) {
        const ContentKind kind = ContentKind::parse(c.text);
        EXPECT_EQ(kind.kind, c.kind) << c.text;
        EXPECT_EQ(to_string(kind), c.display) << c.text;
    }
}

TEST(McaTagSymbolTest, SpellingsTextAndJson) {
    using K = McaTagSymbol::Kind;
    struct Case {
        std::string_view text;
        K kind;
        std::string_view display;
        std::string_view json;
    };
    // Matching is case-sensitive after trimming: "sg71DS" is Sg71Ds but "sg71ds" is Other. "LFE1"
    // and "51" are accepted spellings of Lfe and Sg51.
    const Case cases[] = {
        {"LFE1", K::Lfe, "LFE", R"("Lfe")"},
        {"51", K::Sg51, "5.1", R"("Sg51")"},
        {"sg71DS", K::Sg71Ds, "7.1 DS", R"("Sg71Ds")"},
        {"sgST", K::SgSt, "Stereo", R"("SgSt")"},
        {" iab ", K::Iab, "IAB", R"("Iab")"},
        {"LS", K::LeftSurround, "Ls", R"("LeftSurround")"},
        {"RRS", K::RightRearSurround, "Rrs", R"("RightRearSurround")"},
        {"Lc", K::Other, "Lc", R"({"Other":"Lc"})"},
        {"sg71ds", K::Other, "sg71ds", R"({"Other":"sg71ds"})"},
        {"l", K::Other, "l", R"({"Other":"l"})"},
    };
    for (const auto& c : cases) {
        const McaTagSymbol symbol = McaTagSymbol::parse(c.text);
        EXPECT_EQ(symbol.kind, c.kind) << c.text;
        EXPECT_EQ(fmt::format("{}", symbol), c.display) << c.text;
        // The assignment converts through the type's to_json, so dump() shows the exact serialised
        // form.
        nlohmann::ordered_json json = symbol;
        EXPECT_EQ(json.dump(), c.json) << c.text;
    }
}

}  // namespace
}  // namespace pelvane::cpl
