/*
 * Checks a text label whose colour comes from a style number looked up in the palette. Settings
 * reach the label from the constructor, from style-sheet entries loaded before the label is made,
 * and from layout text through setFromText, which also emits the property's changed signal. The
 * tests then read the colour, alpha, enabled state and click signal. The fixture sets the palette
 * in its constructor, since the expected colours depend on it.
 */
#include "Canvas/UI/Widgets/WidgetFixture.h"
#include "LayoutPropertyText.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/text/Label.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "params/PropertySerialization.h"
#include "params/StyleSheet.h"

#include "Canvas/UI/QxPalette.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

namespace {

using UI::Tamsel::Label;
using UI::Tamsel::LabelStyle;

// Expected colours for styles 0, 1 and 2, with the alpha in the top byte.
constexpr std::uint32_t kNormal = 0xFFBBBBBBu;
constexpr std::uint32_t kBright = 0xFFFFFFFFu;
constexpr std::uint32_t kBlue = 0xFF6666AAu;

class LabelTest : public WidgetTest::WidgetFixture {
protected:
    // The product's colours.
    LabelTest() { canvas->setPalette(std::make_unique<UI::QxPalette>()); }

    // Loads style-sheet entries for the windows made afterwards.
    void styleSheet(const char* classes) {
        // The argument is the inside of the Classes array, so several entries can be passed at
        // once, separated by commas.
        const std::string text = std::string("{\"Classes\": [") + classes + "]}";
        ASSERT_TRUE(canvas->styleSheet()->load(String(text), canvas->propertySerialization()));
    }
    Label* label(std::int32_t style = 0) { return new Label(frame(), nullptr, "Caption", "Level", style); }
    bool setFromText(Label& window, const char* name, const char* type, const char* text) {
        return FamilyTest::setFromText(*canvas, window, name, type, text);
    }
};

TEST_F(LabelTest, ANewLabelIs100By14InTheNormalColourEnabledAndWithoutShadowByTheSheet) {
    styleSheet(R"({"ClassName": "CanvasText", "Properties": [
                     {"PropertyName": "Drop Shadow Enabled", "PropertyType": "Bool", "Value": false}]},
                  {"ClassName": "TamselLabel", "Properties": [
                     {"PropertyName": "Use Color Styles", "PropertyType": "Bool", "Value": true}]})");
    Label* made = label();
    // Edges are inclusive: 0 to 99 is 100 wide and 0 to 13 is 14 high.
    EXPECT_EQ(made->rect(), UI::Rect(0, 99, 0, 13));
    EXPECT_EQ(made->color(), kNormal);
    EXPECT_EQ(made->propertyAlpha(), 255);
    EXPECT_TRUE(made->isEnabled());
    EXPECT_EQ(made->alignment(), UI::HAlignLeft);
    EXPECT_FALSE(made->getProperty<bool>("Drop Shadow Enabled").value);
    EXPECT_EQ(made->styleClasses(), (std::vector<String>{"Window", "CanvasText", "TamselLabel"}));

    WidgetTest::DrawRecorder recorder;
    drawAlone(*made, recorder);
    const auto texts = recorder.of(WidgetTest::DrawRecorder::Kind::Text);
    ASSERT_EQ(texts.size(), 1u) << "no shadow pass";
    EXPECT_EQ(texts[0].color & 0x00FFFFFFu, kNormal & 0x00FFFFFFu);
}

TEST_F(LabelTest, TheStyleChoosesThePaletteColour) {
    struct Case {
        std::int32_t style;
        std::uint32_t color;
    } const cases[] = {{0, kNormal}, {1, kBright}, {2, kBlue}, {3, kNormal}, {-1, kNormal}};
    // Styles 3 and -1 lie outside the three known ones and fall back to the normal colour.
    for (const Case& c : cases) {
        Label* made = label(c.style);
        EXPECT_EQ(made->color(), c.color) << c.style;
        EXPECT_EQ(made->paletteColorName().valid, true);
    }
}

TEST_F(LabelTest, StyleTextFromALayoutIsReadInAnyCaseAndWrittenAsTheTableWritesIt) {
    Label* made = label();
    // The order matters, as the cases share one label. A refused text leaves the colour as it was,
    // and the two refused cases expect kNormal because the accepted NORMAL comes just before them.
    // Letter case is ignored, but the trailing space in "Bright " is not.
    struct Case {
        const char* text;
        bool accepted;
        std::uint32_t color;
    } const cases[] = {
        {"Bright", true, kBright},   {"blue", true, kBlue},   {"NORMAL", true, kNormal},
        {"Bright ", false, kNormal}, {"Dim", false, kNormal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setFromText(*made, "Style", "LabelStyle", c.text), c.accepted) << c.text;
        EXPECT_EQ(made->color(), c.color) << c.text;
    }
    // Written back, the value takes the table's spelling, so what was read as bLUE comes out as
    // Blue.
    ASSERT_TRUE(setFromText(*made, "Style", "LabelStyle", "bLUE"));
    String name, type, text;
    ASSERT_TRUE(
        canvas->propertySerialization().serializeProperty(*made->findProperty("Style"), name, type, text));
    EXPECT_EQ(text, "Blue");
    EXPECT_EQ(type, "LabelStyle");
    EXPECT_EQ(canvas->propertySerialization().enumValueNames("LabelStyle"),
              (std::vector<String>{"Normal", "Bright", "Blue"}));
}

TEST_F(LabelTest, ColourStylesOffKeepTheColourUntilSwitchedBackOn) {
    Label* made = label();
    ASSERT_TRUE(setFromText(*made, "Use Color Styles", "Bool", "false"));
    EXPECT_FALSE(made->usesColorStyles());
    // The style is kept but not shown while colour styles are off; switching them on at the end
    // applies Bright.
    ASSERT_TRUE(setFromText(*made, "Style", "LabelStyle", "Bright"));
    EXPECT_EQ(made->color(), kNormal);
    ASSERT_TRUE(setFromText(*made, "Use Color Styles", "Bool", "true"));
    EXPECT_EQ(made->color(), kBright);
}

TEST_F(LabelTest, DisablingDimsAndAStyleChangeWhileDisabledShowsFullAlpha) {
    Label* made = label();
    made->setEnabled(false);
    EXPECT_EQ(made->propertyAlpha(), Label::kDisabledAlpha);
    // A style change also resets the alpha, so the label shows 255 here although it is still
    // disabled. Enabling and then disabling it brings the dimming back.
    ASSERT_TRUE(setFromText(*made, "Style", "LabelStyle", "Blue"));
    EXPECT_EQ(made->propertyAlpha(), 255);
    made->setEnabled(true);
    made->setEnabled(false);
    EXPECT_EQ(made->propertyAlpha(), Label::kDisabledAlpha);
    made->setEnabled(true);
    EXPECT_EQ(made->propertyAlpha(), 255);
}

TEST_F(LabelTest, KeypadEnterEmitsTheClickAndOtherKeysPass) {
    Label* made = label();
    int clicks = 0;
    made->pressed.connect([&clicks] { ++clicks; }, observer.trackableInternals());
    struct Case {
        std::uint32_t key;
        bool handled;
    } const cases[] = {{Label::kKeypadEnter, true}, {13, false}, {32, false}, {65, false}};
    for (const Case& c : cases) {
        // Counting from here shows what each key adds: one click for keypad Enter, none for 13, 32
        // or 65.
        const int before = clicks;
        EXPECT_EQ(made->keyDown(c.key, 0, false), c.handled) << c.key;
        EXPECT_EQ(clicks - before, c.handled ? 1 : 0) << c.key;
    }
    click(*made);
    EXPECT_EQ(clicks, 2) << "the same signal as a press";
}

TEST_F(LabelTest, TheSheetsMostDerivedEntryOfTheRightTypeWinsOverTheConstructor) {
    // The sheet below holds values of type LabelStyle, so the type is registered before the sheet
    // is loaded; no label has been made yet.
    UI::registerWidgetEnum<LabelStyle>(*canvas, "LabelStyle", UI::Tamsel::labelStyleNames());
    styleSheet(R"({"ClassName": "CanvasText", "Properties": [
                     {"PropertyName": "Style", "PropertyType": "LabelStyle", "Value": "Blue"},
                     {"PropertyName": "Use Color Styles", "PropertyType": "Bool", "Value": true}]},
                  {"ClassName": "TamselLabel", "Properties": [
                     {"PropertyName": "Style", "PropertyType": "LabelStyle", "Value": "Bright"},
                     {"PropertyName": "Use Color Styles", "PropertyType": "UInt", "Value": 0}]})");
    // Style has two entries of the right type, and the one for TamselLabel beats both the base
    // entry Blue and the constructor's Normal. Use Color Styles in TamselLabel is a UInt, not a
    // Bool, so the Bool entry of CanvasText applies and the value is true.
    Label* made = label(LabelStyle::LabelStyleNormal);
    EXPECT_EQ(made->getProperty<LabelStyle>("Style").value, LabelStyle::LabelStyleBright);
    EXPECT_EQ(made->color(), kBright);
    EXPECT_TRUE(made->usesColorStyles()) << "the wrong-typed entry is skipped for the base class's";
}

TEST_F(LabelTest, OneStyleTypeServesEveryStaticTextWhicheverRegistersFirst) {
    UI::registerWidgetEnum<LabelStyle>(*canvas, "LabelStyle", UI::Tamsel::labelStyleNames());
    Label* made = label();
    ASSERT_TRUE(setFromText(*made, "Style", "LabelStyle", "Bright"));
    EXPECT_EQ(made->color(), kBright);
}

TEST_F(LabelTest, ALayoutMakesALabelWithItsText) {
    UI::Tamsel::registerWindowTypes(canvas->windowFactory());
    UI::Window* window = canvas->windowFactory().create("Tamsel Label", frame(), nullptr, "StatusText");
    auto* made = dynamic_cast<Label*>(window);
    ASSERT_NE(made, nullptr);
    // StatusText is the window's name, not its caption, so the text starts empty.
    EXPECT_EQ(made->text(), "");
    ASSERT_TRUE(setFromText(*made, "Text", "String", "Connected"));
    EXPECT_EQ(made->text(), "Connected");
    EXPECT_EQ(made->color(), kNormal);
    EXPECT_EQ(made->rect(), UI::Rect(0, 99, 0, 13));
}

} // namespace
