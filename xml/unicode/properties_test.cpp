// Generated Unicode tables: spot checks against known property values.
#include "xml/unicode/properties.hpp"

#include <gtest/gtest.h>

namespace pelvane::xml::unicode {
namespace {

TEST(Unicode, Properties) {
    EXPECT_EQ(general_category(U'A'), GeneralCategory::Lu);
    EXPECT_EQ(general_category(U'1'), GeneralCategory::Nd);
    EXPECT_EQ(general_category(U'_'), GeneralCategory::Pc);
    EXPECT_EQ(general_category(0x4E00 + 100), GeneralCategory::Lo);  // inside a First/Last range
    EXPECT_EQ(general_category(0x0378), GeneralCategory::Cn);        // unassigned
    EXPECT_EQ(general_category(0xE000), GeneralCategory::Co);
    EXPECT_EQ(general_category(0xD800), GeneralCategory::Cs);
    EXPECT_TRUE(is_white_space(0x3000));
    EXPECT_FALSE(is_white_space(U'x'));
    EXPECT_TRUE(is_grapheme_extend(0x301));
    EXPECT_TRUE(is_word_char(U'\u00E9'));
    EXPECT_TRUE(is_word_char(U'_'));
    EXPECT_FALSE(is_word_char(U'-'));
    EXPECT_EQ(category_from_name("Zs"), GeneralCategory::Zs);
    EXPECT_EQ(category_name(GeneralCategory::Mn), "Mn");
    ASSERT_NE(find_block("BasicLatin"), nullptr);
    EXPECT_EQ(find_block("basic-latin")->last, 0x7Fu);
    EXPECT_EQ(block_of(0x0410)->name, "Cyrillic");
    EXPECT_EQ(find_block("NoSuchBlock"), nullptr);
}

TEST(Unicode, DerivedCoreProperties) {
    EXPECT_TRUE(is_alphabetic(0x064B));  // an Arabic vowel mark is Alphabetic
    EXPECT_TRUE(is_alphabetic(0x2160));  // Roman numeral one (Nl)
    EXPECT_FALSE(is_alphabetic(U'1'));
    EXPECT_TRUE(is_uppercase(0x2160));  // Other_Uppercase, though not Lu
    EXPECT_FALSE(is_uppercase(U'a'));
    EXPECT_TRUE(is_lowercase(0x00AA));   // feminine ordinal is Lo but Lowercase
    EXPECT_TRUE(is_lowercase(0x1D44E));  // mathematical italic small a
    EXPECT_FALSE(is_lowercase(U'A'));
}

}  // namespace
}  // namespace pelvane::xml::unicode
