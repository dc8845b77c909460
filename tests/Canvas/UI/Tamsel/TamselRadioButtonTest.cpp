/*
 * Paints Tamsel radio buttons into a memory bitmap and reads single pixels to check the two looks,
 * the dot's state and the scaling. A button is checked when the shared choice parameter equals its
 * own value, so the tests change the choice and paint again. The palette colours are set before
 * any button is made. The last test covers the label's colour and the repaint asked for by a style
 * change.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Widgets/RecordingParams.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Tamsel/buttons/RadioButton.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using UI::Tamsel::RadioButton;

const std::uint32_t kRadioSurface = 0xFF000000u;
const std::uint32_t kRadioBackground = 0xFF204060u;
const std::uint32_t kRadioOn = 0xFF00FF00u;
const std::uint32_t kRadioOutline = 0xFFFF0000u;

class TamselRadioButtonTest : public FamilyTest::FamilyFixture {
protected:
    TamselRadioButtonTest() {
        canvas->palette()->SetColor("RadioButtonBackgroundColor", kRadioBackground);
        canvas->palette()->SetColor("RadioButtonOnColor", kRadioOn);
        canvas->palette()->SetColor("RadioButtonOutlineColor", kRadioOutline);
        canvas->palette()->SetColor("LabelTextColor", 0xFFABCDEFu);
    }

    // Paints the button alone onto an opaque black surface of 30 x 30.
    void paint(RadioButton& button) {
        context.resize(UI::Size{30, 30}, 1.0f);
        const auto& surface = context.bitmap();
        // Refilled on every call, so a dot from an earlier paint cannot remain and an untouched
        // pixel reads as the surface colour.
        std::fill_n(surface->pixels(), std::size_t(surface->width()) * surface->height(), kRadioSurface);
        context.setOrigin(UI::Point{});
        context.setClipRect(UI::Rect(0, 29, 0, 29));
        button.draw(context);
    }
    std::uint32_t pixel(int x, int y) const { return context.bitmap()->pixel(x, y); }

    UI::MemoryDrawContext context{"radio"};
    // Starts at 0 within 0 to 2, so a button with value 1 begins unselected. It is shared by all
    // the buttons of a test.
    WidgetTest::RecordingEnumParam choice{0u, value_range<unsigned int>{0u, 2u}};
};

TEST_F(TamselRadioButtonTest, ThePaletteLookShowsTheDotOnlyWhenSelected) {
    auto* button = new RadioButton(frame(), panel, "B", String("B"), &choice, 1);
    button->setGeometry(0, 0, 30, 17);
    paint(*button);
    // Row 8 is the middle of the 17 rows. Unselected, the dot's place has the disc's colour, so
    // nothing shows.
    EXPECT_EQ(pixel(8, 8), kRadioBackground) << "the dot in the disc's colour";
    EXPECT_EQ(pixel(25, 8), kRadioSurface);
    const std::uint32_t ring = pixel(14, 8);
    // The ring's pixel may be blended, so only red over green is asked for. Neither neighbour
    // would pass: the disc has red 0x20 under green 0x40, and the surface has 0 for both.
    EXPECT_GT((ring >> 16) & 0xFFu, (ring >> 8) & 0xFFu) << std::hex << ring << " red outline";

    choice.setValue(1u);
    ASSERT_TRUE(button->isChecked());
    paint(*button);
    EXPECT_EQ(pixel(8, 8), kRadioOn);
    // Four rows above the centre is already outside the dot, which bounds its size.
    EXPECT_EQ(pixel(8, 4), kRadioBackground) << "the disc around the dot";
}

TEST_F(TamselRadioButtonTest, TheRingLookScalesItsCentre) {
    struct Case {
        float scale;
        int centre;
    };
    for (const Case& c : {Case{1.0f, 6}, Case{2.0f, 12}}) {
        // Set before the button is made, so that it is built and painted at this scale.
        host->scale = c.scale;
        auto* button = new RadioButton(frame(), panel, "B", String(""), &choice, 1, 1);
        button->setGeometry(0, 0, 30, 30);
        choice.setValue(1u);
        paint(*button);
        EXPECT_EQ(pixel(c.centre, c.centre), 0xFFFFFFFFu) << c.scale;
        // The centre moves from 6 to 12 at scale 2, but the offsets stay in pixels: columns 9 and
        // 11 are tested at scale 1, and 15 and 17 at scale 2.
        EXPECT_EQ(pixel(c.centre + 3, c.centre), kRadioSurface) << "inside the ring " << c.scale;
        EXPECT_NE(pixel(c.centre + 5, c.centre), kRadioSurface) << "the ring " << c.scale;
        // Selecting another value clears the dot; it also leaves the choice at 0 for the next
        // pass.
        choice.setValue(0u);
        paint(*button);
        EXPECT_EQ(pixel(c.centre, c.centre), kRadioSurface) << "no dot " << c.scale;
        delete button;
    }
    host->scale = 1.0f;
}

TEST_F(TamselRadioButtonTest, TheStylePropertyRepaintsAndTheLabelFollowsThePalette) {
    auto* button = new RadioButton(frame(), panel, "B", String("Label"), &choice, 0);
    ASSERT_NE(button->label(), nullptr);
    EXPECT_EQ(button->label()->text(), "Label");
    EXPECT_EQ(button->label()->color(), 0xFFABCDEFu);
    canvas->palette()->SetColor("LabelTextColor", 0xFF123456u);
    button->colorsRefreshed();
    EXPECT_EQ(button->label()->color(), 0xFF123456u);

    // Paints the frame first, so that repaints still pending from the creation and the refresh are
    // not taken for the one the style change must cause.
    frame().paint(false);
    setOwnProperty<unsigned int>(*button, "Radio Button Style", 1u);
    EXPECT_TRUE(takeWholeRepaint(*button));
}

} // namespace
