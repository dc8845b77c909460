/*
 * Tests a captioned push button whose face is a separate background child. Style and press state
 * choose the face's style index, while the caption and the optional picture are drawn by the
 * button and read back from a recorder. Being pressed by mouse or code and being pressed by the
 * Enter key are distinct states, and only the first dims the caption.
 */
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/ButtonBackground.h"
#include "Canvas/UI/Tamsel/buttons/PushButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "Canvas/UI/DIBits.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::PushButton;
using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class TamselPushButtonTest : public WidgetTest::WidgetFixture {
protected:
    TamselPushButtonTest() { button = new PushButton(frame(), nullptr, "Reset", String("Reset")); }

    void setStyle(PushButton::Style style) { UI::setOwnProperty<PushButton::Style>(*button, "Style", style); }
    DrawRecorder::Op drawnCaption() {
        DrawRecorder dc;
        drawAlone(*button, dc);
        const std::vector<DrawRecorder::Op> texts = dc.of(Kind::Text);
        EXPECT_EQ(texts.size(), 1u);
        // A failed count above does not stop the test, so an empty record is returned instead of
        // reading past the end.
        return texts.empty() ? DrawRecorder::Op{} : texts[0];
    }

    PushButton* button = nullptr;
};

TEST_F(TamselPushButtonTest, ANewButtonIsALightFaceOfSixtyTwoByTwentyFive) {
    EXPECT_EQ(button->width(), 62);
    EXPECT_EQ(button->height(), 25);
    EXPECT_EQ(button->style, PushButton::Light);
    ASSERT_EQ(button->childList().front(), button->background) << "the face is drawn beneath the rest";
    EXPECT_EQ(button->background->styleIndex(), 0);
    EXPECT_EQ(button->background->rect(), UI::Rect(0, 61, 0, 24));
    EXPECT_EQ(button->background->getName(), String("Reset Background"));

    // Only the width changes here, and the face must grow with it to 0..119.
    button->setGeometry(5, 6, 120, 25);
    EXPECT_EQ(button->background->rect(), UI::Rect(0, 119, 0, 24)) << "the face follows the button";
}

TEST_F(TamselPushButtonTest, TheStyleSetsTheHeightAndTheFaceOfEachPressState) {
    struct Case {
        PushButton::Style style;
        int height;
        int unpressed;
        int pressed;
    };
    // Popover comes first because the button starts as Light. The height then has to change to 18
    // and back to 25, so the later rows do not pass merely on the starting state.
    const Case cases[] = {
        {PushButton::Popover, 18, 4, 5},
        {PushButton::Dark, 25, 0, 1},
        {PushButton::Light, 25, 0, 1},
    };
    for (const Case& c : cases) {
        setStyle(c.style);
        EXPECT_EQ(button->height(), c.height) << c.style;
        EXPECT_EQ(button->background->styleIndex(), c.unpressed) << c.style;
        press(*button);
        EXPECT_EQ(button->background->styleIndex(), c.pressed) << c.style;
        release(*button);
        EXPECT_EQ(button->background->styleIndex(), c.unpressed) << c.style;
    }
}

TEST_F(TamselPushButtonTest, TheCaptionIsCentredOnePixelUpAndDimsOnlyWhilePressed) {
    const DrawRecorder::Op normal = drawnCaption();
    EXPECT_EQ(normal.text, String("Reset"));
    // Five characters are centred in the 62 pixel width, and the line in the 25 pixel height, then
    // moved up by one.
    EXPECT_EQ(normal.point, (UI::Point{(62 - 5 * kCharWidth) / 2, (25 - kLineHeight) / 2 - 1}));
    EXPECT_EQ(normal.alpha, 255);

    button->setPressed(true);
    // 153 is 60 percent of 255.
    EXPECT_EQ(drawnCaption().alpha, 153);
    // The press is released first so that the key alone accounts for the face checked next.
    button->setPressed(false);

    // The Enter key's pressed look shows on the face, not on the caption.
    button->takeFocus();
    key(UI::Button::kKeypadEnter);
    EXPECT_EQ(button->background->styleIndex(), 1);
    EXPECT_EQ(drawnCaption().alpha, 255);
    keyUp(UI::Button::kKeypadEnter);
    EXPECT_EQ(button->background->styleIndex(), 0);

    UI::setOwnProperty<String>(*button, "Caption Text", String("A caption far wider than the button"));
    // The 35 characters are wider than the button, so the start is negative and the text runs over
    // both edges.
    EXPECT_EQ(drawnCaption().point.x, (62 - 35 * kCharWidth) / 2) << "centred, not shortened";
}

TEST_F(TamselPushButtonTest, ADisabledButtonFadesAsAWholeAndItsPictureOnceMore) {
    button->setIcons(UI::DIBits::create(UI::Size{8, 8}, 0xFF00FF00u), nullptr, UI::Point{3, 4}, UI::Point{});
    button->setEnabled(false);
    EXPECT_EQ(button->drawAlpha(), 102);
    DrawRecorder dc;
    drawAlone(*button, dc);
    const std::vector<DrawRecorder::Op> bitmaps = dc.of(Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].point, (UI::Point{3, 4})) << "at its offset, not centred";
    // The picture is faded twice: 102 * 102 / 255 is 40.8, rounded to 41. The caption below takes
    // the button's fade once and stays at 102.
    EXPECT_EQ(bitmaps[0].alpha, 41);
    ASSERT_EQ(dc.of(Kind::Text).size(), 1u);
    EXPECT_EQ(dc.of(Kind::Text)[0].alpha, 102);
}

} // namespace
