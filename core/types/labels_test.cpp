// Marker labels, content kinds and MCA tag symbols: spellings, Other, text and JSON forms.
#include "core/types/labels.hpp"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace pelvane::types {
namespace {

// Trimming also strips a trailing newline. Matching is case-sensitive, so "ffoc" and the unknown
// "FFEC" both become Other holding their trimmed text, which to_string returns unchanged.
TEST(MarkerLabelTest, TrimmedExactMatch) {
    EXPECT_EQ(MarkerLabel::parse(" FFOC \n"), (MarkerLabel{MarkerLabel::Kind::FFOC, {}}));
    EXPECT_EQ(MarkerLabel::parse("LFHC"), (MarkerLabel{MarkerLabel::Kind::LFHC, {}}));
    EXPECT_EQ(MarkerLabel::parse("ffoc"), (MarkerLabel{MarkerLabel::Kind::Other, "ffoc"}));
    EXPECT_EQ(MarkerLabel::parse(" FFEC "), (MarkerLabel{MarkerLabel::Kind::Other, "FFEC"}));
    EXPECT_EQ(to_string(MarkerLabel::parse("FFMC")), "FFMC");
    EXPECT_EQ(to_string(MarkerLabel::parse(" custom ")), "custom");
}

TEST(ContentKindTest, Spellings) {
    using K = ContentKind::Kind;
    // One input, the kind it must read as, and the text to_string must produce.
    struct Case {
        std::string_view text;
        K kind;
        std::string_view display;
    };
    // Mixes accepted spellings with near misses. A wrong case or an added hyphen ("Rating-Bump",
    // "FEATURE", " Psa ") falls to Other, whose display is the trimmed input.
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
    // Streaming c.text into each expectation names the failing input in the test output.
    for (const auto& c : cases) {
        const ContentKind kind = ContentKind::parse(c.text);
        EXPECT_EQ(kind.kind, c.kind) << c.text;
        EXPECT_EQ(to_string(kind), c.display) << c.text;
    }
}

// Every accepted spelling, grouped by value: a dropped or mistyped spelling turns a known label
// in real CPLs into Other.
TEST(ContentKindTest, EveryAcceptedSpelling) {
    using K = ContentKind::Kind;
    // Holds all 25 spellings of kContentKindSpellings, grouped by the kind each reads as.
    const std::pair<K, std::vector<std::string_view>> groups[] = {
        {K::Feature, {"feature", "Feature"}},
        {K::Trailer, {"trailer", "Trailer"}},
        {K::Test, {"test", "Test"}},
        {K::Promo, {"promo", "Promo"}},
        {K::Teaser, {"teaser", "Teaser"}},
        {K::RatingBump, {"rating-bump", "RatingBump", "ratingbump"}},
        {K::Advertisement, {"advertisement", "Advertisement"}},
        {K::Episode, {"episode", "Episode"}},
        {K::Short, {"short", "Short"}},
        {K::Commercial, {"commercial", "Commercial"}},
        {K::PublicServiceAnnouncement,
         {"public-service-announcement", "PublicServiceAnnouncement", "psa", "PSA"}},
    };
    // Compares whole values, so a named kind must also come back with an empty text.
    for (const auto& [kind, spellings] : groups) {
        for (auto spelling : spellings) {
            EXPECT_EQ(ContentKind::parse(spelling), (ContentKind{kind, {}})) << spelling;
        }
    }
}

// Holds all 32 spellings of kMcaSpellings, grouped by kind, and checks each parses to that kind
// with an empty text.
TEST(McaTagSymbolTest, EveryAcceptedSpelling) {
    using K = McaTagSymbol::Kind;
    const std::pair<K, std::vector<std::string_view>> groups[] = {
        {K::Sg51, {"sg51", "Sg51", "51"}},
        {K::Sg71, {"sg71", "Sg71", "71"}},
        {K::Sg71Ds, {"sg71DS", "Sg71Ds"}},
        {K::SgSt, {"sgST", "sgSt", "SgSt"}},
        {K::SgMono, {"sgMono", "SgMono"}},
        {K::Iab, {"IAB", "iab"}},
        {K::Left, {"L"}},
        {K::Right, {"R"}},
        {K::Center, {"C"}},
        {K::Lfe, {"LFE", "LFE1"}},
        {K::LeftSurround, {"Ls", "LS"}},
        {K::RightSurround, {"Rs", "RS"}},
        {K::LeftSideSurround, {"Lss", "LSS"}},
        {K::RightSideSurround, {"Rss", "RSS"}},
        {K::LeftRearSurround, {"Lrs", "LRS"}},
        {K::RightRearSurround, {"Rrs", "RRS"}},
    };
    for (const auto& [kind, spellings] : groups) {
        for (auto spelling : spellings) {
            EXPECT_EQ(McaTagSymbol::parse(spelling), (McaTagSymbol{kind, {}})) << spelling;
        }
    }
}

// Checks three forms of each input together: the parsed kind, the fmt output (the text form,
// through to_string) and the JSON.
TEST(McaTagSymbolTest, SpellingsTextAndJson) {
    using K = McaTagSymbol::Kind;
    struct Case {
        std::string_view text;
        K kind;
        std::string_view display;
        std::string_view json;
    };
    // A named symbol's JSON is its json_name as a string, while Other becomes an object holding
    // the trimmed text. "sg71ds" and "l" are Other because matching is case-sensitive.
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
        // Converting to ordered_json uses the to_json template from labels.hpp, and dump gives
        // compact output with no spaces.
        nlohmann::ordered_json json = symbol;
        EXPECT_EQ(json.dump(), c.json) << c.text;
    }
}

}  // namespace
}  // namespace pelvane::types
