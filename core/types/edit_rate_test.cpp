// EditRate text parsing and JSON form.
#include "core/types/edit_rate.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pelvane::types {
namespace {

// Covers a leading "+", a zero numerator, surrounding and repeated white space, the ideographic
// space U+3000 as a separator, and the largest 32-bit values.
TEST(EditRateTest, AcceptedTexts) {
    struct Case {
        std::string_view text;
        EditRate rate;
    };
    const Case cases[] = {
        {"24 1", {24, 1}},
        {"24000 1001", {24000, 1001}},
        {"+24 1", {24, 1}},
        {"0 1", {0, 1}},
        {" \t25   1\n ", {25, 1}},
        {"25\u30001", {25, 1}},
        {"4294967295 4294967295", {4294967295u, 4294967295u}},
    };
    for (const auto& c : cases) {
        auto rate = EditRate::parse(c.text);
        ASSERT_TRUE(rate.has_value()) << c.text;
        EXPECT_EQ(*rate, c.rate) << c.text;
    }
}

// "24/1" is a single piece, and "2 4 1" and "24 1 1" are three pieces, so the count check rejects
// them before any number is read. Every rejection must carry the input exactly as given.
TEST(EditRateTest, RejectedTextsCarryTheInput) {
    const std::string_view inputs[] = {
        "24", "24 1 1", "24 0", "-24 1", "24.0 1", "4294967296 1", "", "+ 1", "24/1", "2 4 1",
    };
    for (auto input : inputs) {
        auto rate = EditRate::parse(input);
        ASSERT_FALSE(rate.has_value()) << input;
        EXPECT_EQ(rate.error(), ImfTypeError::invalid_edit_rate(std::string(input)));
    }
    EXPECT_EQ(EditRate::parse("24 0").error().message(),
              "Invalid edit rate '24 0': expected 'numerator denominator'");
}

TEST(EditRateTest, JsonKeepsNumeratorFirst) {
    // ordered_json keeps insertion order, so the dump shows the order that to_json writes the
    // fields in.
    nlohmann::ordered_json json = EditRate{30000, 1001};
    EXPECT_EQ(json.dump(), R"({"numerator":30000,"denominator":1001})");
}

}  // namespace
}  // namespace pelvane::types
