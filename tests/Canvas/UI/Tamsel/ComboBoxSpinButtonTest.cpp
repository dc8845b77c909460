/*
 * Checks the arrow button of a spin control: its two tinted overlays, its fixed size and its
 * handling of double clicks. The fixture registers both arrow pictures before a button is built,
 * because the button makes its overlays from them during construction. Tests then read single
 * overlay pixels or call the mouse handlers directly.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Tamsel/lists/ComboBoxSpinButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::ComboBoxSpinButton;

// Counts the presses that reach the button.
class CountingSpinButton : public ComboBoxSpinButton {
public:
    using ComboBoxSpinButton::ComboBoxSpinButton;
    // Counts first and then forwards, so the button still runs its normal press handling and
    // returns its own answer.
    bool leftButtonDown(UI::Point point, std::uint32_t flags) override {
        ++presses;
        return ComboBoxSpinButton::leftButtonDown(point, flags);
    }
    int presses = 0;
};

class SpinButtonTest : public FamilyTest::FamilyFixture {
protected:
    SpinButtonTest() {
        // Grey arrows with a transparent corner: the tints keep the alpha.
        auto arrow = [](int x, int y) {
            // One transparent pixel among opaque grey ones shows that a tint changes the colour
            // but leaves the alpha alone.
            return x == 0 && y == 0 ? 0x00000000u : 0xFF808080u;
        };
        images.addNamed("png/ComboBox_SpinButton_Up.png", 5, 4, arrow);
        images.addNamed("png/ComboBox_SpinButton_Down.png", 5, 4, arrow);
    }
    static std::uint32_t overlayPixel(const std::shared_ptr<UI::Image>& overlay, int x, int y) {
        // At scale 1 a bitmap pixel is a picture pixel, so x and y index the 5 by 4 arrow
        // directly.
        return overlay->bitmapForScale(1.0f)->pixel(x, y);
    }
};

TEST_F(SpinButtonTest, ArrowIsTintedOnceForEachPressState) {
    for (const bool down : {false, true}) {
        auto* button = new ComboBoxSpinButton(frame(), panel, down ? "Down" : "Up", down);
        ASSERT_TRUE(button->unpressedOverlay);
        ASSERT_TRUE(button->pressedOverlay);
        EXPECT_EQ(button->unpressedOverlay->size(), UI::Size({5, 4}));
        EXPECT_EQ(overlayPixel(button->unpressedOverlay, 2, 2), 0xFF363636u);
        EXPECT_EQ(overlayPixel(button->pressedOverlay, 2, 2), 0xFFFFFFFFu);
        EXPECT_EQ(overlayPixel(button->unpressedOverlay, 0, 0) >> 24, 0u);
        EXPECT_FALSE(button->shiftOverlayWhenPressed);
        EXPECT_EQ(button->unpressedOverlayOffset, UI::Point({0, 0}));

        // The overlays are tinted at construction, so a colour property set later does not reach
        // them.
        UI::setOwnProperty<unsigned int>(*button, "Normal Color", 0xFF00FF00u);
        EXPECT_EQ(overlayPixel(button->unpressedOverlay, 2, 2), 0xFF363636u) << "made once";
    }
}

TEST_F(SpinButtonTest, KeepsItsSizeAgainstLayouts) {
    auto* button = new ComboBoxSpinButton(frame(), panel, "Up", false);
    EXPECT_EQ(UI::Size({button->width(), button->height()}), UI::Size({15, 10}));
    // The position is taken and the size ignored: the right edge is 3 + 15 - 1 = 17 and the bottom
    // 4 + 10 - 1 = 13.
    button->setGeometry(3, 4, 40, 30);
    EXPECT_EQ(button->rect(), UI::Rect(3, 17, 4, 13));
}

TEST_F(SpinButtonTest, ADoubleClickCountsAsTwoPresses) {
    auto* button = new CountingSpinButton(frame(), panel, "Up", false);
    // One double click must run the press handler twice, so quick clicking steps as often as slow
    // clicking.
    EXPECT_TRUE(button->leftDoubleClick(UI::Point{7, 5}, 0));
    EXPECT_EQ(button->presses, 2);
    button->leftButtonUp(UI::Point{7, 5}, 0);
}

} // namespace
