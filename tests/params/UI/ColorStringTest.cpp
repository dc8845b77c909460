/*
 * Checks both directions between a colour held as 0xAARRGGBB and its text, which puts the alpha
 * last: 0x80336699 is written as "336699.80". Parsing answers with a checked_value that is invalid
 * for text it cannot read.
 */
#include "params/UI/ColorString.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

TEST(ColorString, WritesUpperCaseHexWithAlphaOnlyWhenTranslucent) {
    EXPECT_EQ(UI::colorToString(0xFF336699u, false), String("336699"));
    EXPECT_EQ(UI::colorToString(0xFF336699u, true), String("#336699"));
    EXPECT_EQ(UI::colorToString(0x80336699u, false), String("336699.80"));
    EXPECT_EQ(UI::colorToString(0x00ABCDEFu, true), String("#ABCDEF.00"));
    EXPECT_EQ(UI::colorToString(0xFF000000u, false), String("000000"));
}

struct ColorCase {
    const char* text;
    checked_value<unsigned int> expected;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ColorParsing : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorParsing, ReadsSixOrNineCharacters) {
    EXPECT_EQ(UI::parseColorString(GetParam().text), GetParam().expected) << GetParam().text;
}

// Surrounding blanks and one leading # do not count towards the length. Pairs are read as numbers,
// so "+F" passes as 0x0F, while "ff800080" fails with its eight characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorParsing,
    ::testing::Values(ColorCase{"#336699", 0xFF336699u}, ColorCase{"  336699\t", 0xFF336699u},
                      ColorCase{"336699-80", 0x80336699u}, ColorCase{"aBcDeF.ff", 0xFFABCDEFu},
                      ColorCase{"+F+F+F", 0xFF0F0F0Fu}, ColorCase{"33669", {}}, ColorCase{"#3366990", {}},
                      ColorCase{"GG3366", {}}, ColorCase{"ff800080", {}}, ColorCase{"336699.8g", {}},
                      ColorCase{"##336699", {}}, ColorCase{"", {}}));

// Code that reads the value without testing valid gets 0.
TEST(ColorString, FailureHoldsZero) {
    const checked_value<unsigned int> failed = UI::parseColorString("nope");
    EXPECT_FALSE(failed.valid);
    EXPECT_EQ(failed.value, 0u);
}

} // namespace
