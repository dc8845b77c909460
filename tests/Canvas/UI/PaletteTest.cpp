/*
 * Checks the palette as four independent tables of names, for colours, alphas, flags and integers,
 * first on the plain base and then on the product palette derived from it. Lookups answer a
 * checked_value, whose valid flag separates an entry holding zero from no entry at all. The
 * product palette is filled on construction, so its tests read it without any setup; their
 * expected values and counts pin the product's look and have to change along with it.
 */
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/QxPalette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using ::testing::ElementsAre;

namespace {

// Names are matched by case and within one kind: a colour called BackgroundColor is found neither
// as "backgroundcolor" nor as an alpha, flag or integer.
TEST(PaletteTest, AnAbsentNameAnswersNothingInEveryKind) {
    UI::Palette palette;
    palette.SetColor("BackgroundColor", 0xFF000D23u);
    EXPECT_EQ(palette.GetColor("backgroundcolor"), checked_value<std::uint32_t>());
    EXPECT_EQ(palette.GetAlpha("BackgroundColor"), checked_value<std::uint8_t>());
    EXPECT_EQ(palette.GetBool("BackgroundColor"), checked_value<bool>());
    EXPECT_EQ(palette.GetInt("BackgroundColor"), checked_value<std::int32_t>());
    // A caller that ignores the valid flag reads 0 for a missing colour, the same number as
    // transparent black.
    EXPECT_EQ(palette.GetColor("Missing").value, 0u);

    // Transparent black is a colour, not the absence of one.
    palette.SetColor("Clear", 0);
    EXPECT_EQ(palette.GetColor("Clear"), checked_value<std::uint32_t>(0u));
}

// False and -1 are ordinary values and stay stored; only an empty checked_value removes an entry.
TEST(PaletteTest, OnlyFlagsAndIntsAreRemovedByAnEmptyValue) {
    UI::Palette palette;
    palette.SetBool("Flag", false);
    palette.SetInt("Offset", -1);
    palette.SetAlpha("Shade", 40);
    EXPECT_EQ(palette.GetBool("Flag"), checked_value<bool>(false));
    EXPECT_EQ(palette.GetInt("Offset"), checked_value<std::int32_t>(-1));

    palette.SetBool("Flag", {});
    palette.SetInt("Offset", {});
    // Removing a name that was never set is allowed and must not leave an entry behind, which the
    // empty lists below confirm.
    palette.SetBool("NeverSet", {});
    EXPECT_FALSE(palette.GetBool("Flag").valid);
    EXPECT_FALSE(palette.GetInt("Offset").valid);
    std::vector<String> names;
    palette.GetBoolNames(names);
    palette.GetIntNames(names);
    EXPECT_TRUE(names.empty());

    // An alpha is overwritten, never removed.
    palette.SetAlpha("Shade", 0);
    EXPECT_EQ(palette.GetAlpha("Shade"), checked_value<std::uint8_t>(0));
}

// Capitals sort before small letters, so "SRCIdealCurve" precedes "ScrollBarArrowColor": R is 0x52
// and c is 0x63.
TEST(PaletteTest, NamesAreAppendedInByteOrder) {
    UI::Palette palette;
    for (const char* name : {"ScrollBarArrowColor", "SRCIdealCurve", "DeclipperOverlayColor",
                             "Dark ScrollBar Color", "Band1EQColor", "BackgroundColor"})
        palette.SetColor(name, 1);
    // The list is filled beforehand to show that the call appends: earlier contents stay in front
    // and are not sorted in with the new names.
    std::vector<String> names{"first", "second"};
    palette.GetColorNames(names);
    EXPECT_THAT(names,
                ElementsAre("first", "second", "BackgroundColor", "Band1EQColor", "Dark ScrollBar Color",
                            "DeclipperOverlayColor", "SRCIdealCurve", "ScrollBarArrowColor"));
}

// Copying into a Palette object keeps the entries but not the derived type, so changes to the copy
// leave the product alone, and InstallDefaults no longer brings the product's values back.
TEST(PaletteTest, ACopyIsAPlainIndependentPalette) {
    UI::QxPalette product;
    UI::Palette copy(product);
    copy.SetColor("BackgroundColor", 0xFF010203u);
    copy.SetInt("CheckBoxLabelYOffsetInt", {});
    EXPECT_EQ(product.GetColor("BackgroundColor"), checked_value<std::uint32_t>(0xFF000D23u));
    EXPECT_EQ(product.GetInt("CheckBoxLabelYOffsetInt"), checked_value<std::int32_t>(-1));
    EXPECT_EQ(copy.GetAlpha("LabelTextDisabledAlpha"), checked_value<std::uint8_t>(180));

    // Its defaults are the base's: none.
    copy.InstallDefaults();
    EXPECT_EQ(copy.GetColor("BackgroundColor"), checked_value<std::uint32_t>(0xFF010203u));
    EXPECT_FALSE(copy.GetInt("CheckBoxLabelYOffsetInt").valid);
}

TEST(PaletteTest, MakePixelPacksAlphaRedGreenBlue) {
    EXPECT_EQ(UI::Palette::MakePixel(0x00, 0x0D, 0x23, 0xFF), 0xFF000D23u);
    // Alpha is the last argument but the top byte of the result, so a swapped order would show
    // here as a misplaced 80.
    EXPECT_EQ(UI::Palette::MakePixel(0xFF, 0xFF, 0xFF, 0x80), 0x80FFFFFFu);
}

TEST(QxPaletteTest, HoldsTheProductsWholeLook) {
    const std::unique_ptr<UI::Palette> palette = std::make_unique<UI::QxPalette>();
    std::vector<String> colors;
    std::vector<String> alphas;
    std::vector<String> bools;
    std::vector<String> ints;
    palette->GetColorNames(colors);
    palette->GetAlphaNames(alphas);
    palette->GetBoolNames(bools);
    palette->GetIntNames(ints);
    EXPECT_EQ(colors.size(), 280u);
    EXPECT_EQ(alphas.size(), 27u);
    EXPECT_EQ(bools.size(), 2u);
    EXPECT_EQ(ints.size(), 7u);
    // Stops the test here when the list is empty, since front and back on an empty vector are
    // undefined.
    ASSERT_FALSE(colors.empty());
    // The names arrive sorted, so these two are the ends of the byte order and not of the order in
    // which entries were set.
    EXPECT_EQ(colors.front(), "BackgroundColor");
    EXPECT_EQ(colors.back(), "YellowColor");
}

// One expected product colour, packed as 0xAARRGGBB.
struct ColorCase {
    const char* name;
    std::uint32_t color;
};

class QxPaletteColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(QxPaletteColorTest, AnswersTheProductsColour) {
    const UI::QxPalette palette;
    EXPECT_EQ(palette.GetColor(GetParam().name), checked_value<std::uint32_t>(GetParam().color));
}

// Each expected value is compared as a valid checked_value, so even the entry that expects 0 fails
// when its name is missing.
INSTANTIATE_TEST_SUITE_P(
    Colours, QxPaletteColorTest,
    ::testing::Values(
        ColorCase{"BackgroundColor", 0xFF000D23u}, ColorCase{"SpectrumChannel0CurveColor", 0xFFFFFFFFu},
        ColorCase{"SpectrumChannel8CurveColor", 0xFF00FFFFu},
        ColorCase{"SpectrumChannel9CurveColor", 0xFF64FFFFu},
        ColorCase{"SpectrumChannel11CurveColor", 0xFFFF647Bu}, ColorCase{"CheckBoxOutlineColor", 0xFFC3C3E0u},
        ColorCase{"CheckBoxFillColor", 0x44C3C3E0u}, ColorCase{"ListBoxAlternateItemTextColor", 0xFFC8C8FFu},
        ColorCase{"Dark ScrollBar Color", 0xFF000000u}, ColorCase{"TooltTipFillColor", 0xFFD7D7F4u},
        ColorCase{"ComboBoxPopupFrameColor", 0x00444444u}, ColorCase{"WaveformBackgroundColor", 0u},
        // Colours, although the names end in "Int".
        ColorCase{"SliderHReadoutTextOffsetInt", 5u}, ColorCase{"SliderVReadoutHeightInt", 32u}));

// A name belongs to the kind it was stored under, whatever its ending says:
// SliderVReadoutHeightInt is held as a colour, so asking for it as an integer finds nothing.
TEST(QxPaletteTest, TheKindsDoNotShareNames) {
    const UI::QxPalette palette;
    EXPECT_EQ(palette.GetAlpha("LabelTextDisabledAlpha"), checked_value<std::uint8_t>(180));
    EXPECT_EQ(palette.GetAlpha("ButtonPressedAlpha"), checked_value<std::uint8_t>(255));
    EXPECT_FALSE(palette.GetColor("ButtonPressedAlpha").valid);
    EXPECT_EQ(palette.GetBool("CheckBoxFillWhenCheckedBool"), checked_value<bool>(false));
    EXPECT_EQ(palette.GetBool("SliderAutoLabelColorBool"), checked_value<bool>(true));
    EXPECT_EQ(palette.GetInt("CheckBoxLabelYOffsetInt"), checked_value<std::int32_t>(-1));
    EXPECT_EQ(palette.GetInt("DereverbTraceIOLineWidth"), checked_value<std::int32_t>(170));
    EXPECT_FALSE(palette.GetInt("SliderVReadoutHeightInt").valid);
    EXPECT_FALSE(palette.GetColor("ToolTipFillColor").valid);
}

} // namespace
