/*
 * Checks the Tamsel multi-line text as a layout would make it: created by type name through the
 * window factory, with properties set from text. The fixture first installs the palette and
 * registers the family's window types, which the creation by name depends on. The style chosen by
 * name picks a palette colour for the window and its lines, and the style type is shared with the
 * label, so the tests also make the two in both orders.
 */
#include "Canvas/UI/Widgets/WidgetFixture.h"
#include "LayoutPropertyText.h"

#include "Canvas/UI/QxPalette.h"
#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/text/Label.h"
#include "Canvas/UI/Tamsel/text/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/PropertySerialization.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::MultiText;

constexpr std::uint32_t kTextNormal = 0xFFBBBBBBu;
constexpr std::uint32_t kTextBright = 0xFFFFFFFFu;
constexpr std::uint32_t kTextBlue = 0xFF6666AAu;

class TamselMultiTextTest : public WidgetTest::WidgetFixture {
protected:
    TamselMultiTextTest() {
        canvas->setPalette(std::make_unique<UI::QxPalette>());
        UI::Tamsel::registerWindowTypes(canvas->windowFactory());
    }

    // Gives back what the factory returns, so callers assert that it is not null before using it.
    UI::Window* make(const char* typeName, const char* name) {
        return canvas->windowFactory().create(typeName, frame(), nullptr, name);
    }
    // Null also when the factory made a window of another type, so one null check covers both
    // failures.
    MultiText* makeMultiText() { return dynamic_cast<MultiText*>(make("Tamsel MultiText", "Notes")); }
    bool setFromText(UI::Window& window, const char* name, const char* type, const char* text) {
        return FamilyTest::setFromText(*canvas, window, name, type, text);
    }

    // "Style" = "Bright" from a layout on a multi-line text and a label made
    // in the given order on this canvas.
    void expectBothTakeBright(bool labelFirst) {
        // The order of these two creations is what the callers vary: whichever comes first meets
        // the canvas before the other type has been made there.
        UI::Window* first = make(labelFirst ? "Tamsel Label" : "Tamsel MultiText", "First");
        UI::Window* second = make(labelFirst ? "Tamsel MultiText" : "Tamsel Label", "Second");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        for (UI::Window* window : {first, second}) {
            ASSERT_TRUE(setFromText(*window, "Style", "LabelStyle", "Bright"))
                << window->getName().toStdString();
            EXPECT_EQ(window->color(), kTextBright) << window->getName().toStdString();
            String name, type, text;
            // Writes the property back to text, so the type name and value must survive the way in
            // and out on both windows.
            ASSERT_TRUE(canvas->propertySerialization().serializeProperty(*window->findProperty("Style"),
                                                                          name, type, text));
            EXPECT_EQ(type, "LabelStyle");
            EXPECT_EQ(text, "Bright");
        }
        // Checked after both windows exist: the shared type must still list its three names once
        // each and in this order.
        EXPECT_EQ(canvas->propertySerialization().enumValueNames("LabelStyle"),
                  (std::vector<String>{"Normal", "Bright", "Blue"}));
    }
};

TEST_F(TamselMultiTextTest, ALayoutMakesAnEnabled100By28TextInTheNormalColour) {
    MultiText* made = makeMultiText();
    ASSERT_NE(made, nullptr);
    // Inclusive edges: columns 0 to 99 and rows 0 to 27 are 100 x 28.
    EXPECT_EQ(made->rect(), UI::Rect(0, 99, 0, 27));
    EXPECT_TRUE(made->isEnabled());
    EXPECT_EQ(made->text(), "");
    EXPECT_EQ(made->color(), kTextNormal);
    EXPECT_EQ(made->paletteColorKey().value, "LabelTextColor");
    EXPECT_EQ(made->propertyAlpha(), 255);
}

TEST_F(TamselMultiTextTest, StyleTextChoosesThePaletteColourOfItsLines) {
    MultiText* made = makeMultiText();
    ASSERT_TRUE(setFromText(*made, "Text", "String", "Two\nlines"));
    // The cases run in order on one window, so a refused text must leave the colour of the case
    // before. "NORMAL" comes last among the accepted ones, hence the normal colour for "Bright "
    // and "Dim". Case is ignored, but a trailing space is not.
    struct Case {
        const char* text;
        bool accepted;
        std::uint32_t color;
    } const cases[] = {
        {"Blue", true, kTextBlue},       {"bright", true, kTextBright}, {"NORMAL", true, kTextNormal},
        {"Bright ", false, kTextNormal}, {"Dim", false, kTextNormal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setFromText(*made, "Style", "LabelStyle", c.text), c.accepted) << c.text;
        EXPECT_EQ(made->color(), c.color) << c.text;
        made->layoutLines();
        ASSERT_GE(made->lineCount(), 1u);
        EXPECT_EQ(made->line(0)->color(), c.color) << c.text;
    }
}

TEST_F(TamselMultiTextTest, AnOutOfRangeStyleTakesTheNormalColour) {
    // Passes the number straight to the constructor, past the name lookup, with values on both
    // sides of the valid range.
    for (std::int32_t style : {3, -1, 1000}) {
        auto* made = new MultiText(frame(), nullptr, "Odd", "", style);
        EXPECT_EQ(made->color(), kTextNormal) << style;
        delete made;
    }
}

TEST_F(TamselMultiTextTest, APaletteEditShowsAtTheNextColoursRefresh) {
    MultiText* made = makeMultiText();
    ASSERT_TRUE(setFromText(*made, "Style", "LabelStyle", "Blue"));
    // Changes the palette only; the window holds on to its colour until colorsRefreshed() reads
    // the key again.
    canvas->setPaletteColor("LabelBlueTextColor", 0xFF102030u);
    EXPECT_EQ(made->color(), kTextBlue) << "kept until refreshed";
    made->colorsRefreshed();
    EXPECT_EQ(made->color(), 0xFF102030u);
}

TEST_F(TamselMultiTextTest, DisabledTextIsDimmed) {
    MultiText* made = makeMultiText();
    made->setEnabled(false);
    EXPECT_EQ(made->propertyAlpha(), MultiText::kDisabledAlpha);
    // Enabling again must bring back the full 255, so the dimming leaves no trace.
    made->setEnabled(true);
    EXPECT_EQ(made->propertyAlpha(), 255);
}

TEST_F(TamselMultiTextTest, TheSharedStyleTypeWorksWithTheLabelMadeFirst) {
    expectBothTakeBright(true);
}

TEST_F(TamselMultiTextTest, TheSharedStyleTypeWorksWithTheMultiTextMadeFirst) {
    expectBothTakeBright(false);
}

} // namespace
