/*
 * Checks a push button bound to a bool parameter, from its first geometry to its face and caption
 * colour. The tests change `bypass` or the pressed state and then read the style index of the
 * background child, which shows the face chosen. Value changes reach the button through the
 * parameter, so no test sets the face directly.
 */
#include "Canvas/UI/Widgets/RecordingParams.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/ButtonBackground.h"
#include "Canvas/UI/Tamsel/buttons/OnOffPushButton.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Palette.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::OnOffPushButton;
using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class OnOffPushButtonTest : public WidgetTest::WidgetFixture {
protected:
    OnOffPushButton* make(std::int32_t variant) {
        return new OnOffPushButton(frame(), nullptr, "Bypass", String("Bypass"), &bypass, variant);
    }

    WidgetTest::RecordingBoolParam bypass{false};
};

TEST_F(OnOffPushButtonTest, ANewButtonIsCoveredByItsOffFace) {
    OnOffPushButton* button = make(0);
    EXPECT_EQ(button->rect(), UI::Rect(0, 79, 0, 24));
    EXPECT_TRUE(button->heightLocked());
    EXPECT_EQ(button->background->rect(), UI::Rect(0, 79, 0, 24));
    EXPECT_EQ(button->background->styleIndex(), 0);
}

TEST_F(OnOffPushButtonTest, TheFaceFollowsTheValueAndThePress) {
    struct Case {
        std::int32_t variant;
        int on;
        int onPressed;
    };
    // The last two variants show that only 1 and 2 select the 9/10 pair, while 3 and 7 get the
    // same 7/8 pair as 0.
    const Case cases[] = {{0, 7, 8}, {1, 9, 10}, {2, 9, 10}, {3, 7, 8}, {7, 7, 8}};
    for (const Case& c : cases) {
        bypass.setValue(false);
        OnOffPushButton* button = make(c.variant);
        bypass.setValue(true);
        EXPECT_EQ(button->background->styleIndex(), c.on) << "variant " << c.variant;
        button->setPressed(true);
        EXPECT_EQ(button->background->styleIndex(), c.onPressed) << "variant " << c.variant;
        bypass.setValue(false);
        // The button is still held down here, so 1 is the off face in its pressed form.
        EXPECT_EQ(button->background->styleIndex(), 1) << "variant " << c.variant;
        delete button;
    }
}

TEST_F(OnOffPushButtonTest, DisablingChangesTheFaceOnlyAtTheNextTrigger) {
    OnOffPushButton* button = make(0);
    bypass.setValue(true);
    button->setEnabled(false);
    EXPECT_EQ(button->background->styleIndex(), 7);
    EXPECT_EQ(button->drawAlpha(), 102);
    button->setPressed(true);
    // The value is still true, yet the press gives 1 and not 8, because a disabled button no
    // longer shows its on faces.
    EXPECT_EQ(button->background->styleIndex(), 1);
}

TEST_F(OnOffPushButtonTest, CaptionColoursComeFromThePaletteElseTheWindowColour) {
    OnOffPushButton* button = make(0);
    button->setColor(0xFF123456u);
    bypass.setValue(true);
    const auto captionColor = [button] {
        DrawRecorder dc;
        dc.setOrigin(UI::Point{});
        button->draw(dc);
        const std::vector<DrawRecorder::Op> texts = dc.of(Kind::Text);
        // Zero stands for no caption drawn, so a missing text fails the comparison instead of
        // indexing an empty vector.
        return texts.empty() ? 0u : texts[0].color;
    };
    EXPECT_EQ(captionColor(), 0xFF123456u) << "no palette entry";

    canvas->palette()->SetColor("OnOffPushButtonTextColor", 0xFFA0B0C0u);
    canvas->palette()->SetColor("ButtonTextColor", 0xFF010203u);
    button->colorsRefreshed();
    EXPECT_EQ(captionColor(), 0xFFA0B0C0u);
    bypass.setValue(false);
    EXPECT_EQ(captionColor(), 0xFF010203u);
}

} // namespace
