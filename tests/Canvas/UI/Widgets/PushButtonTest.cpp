/*
 * Checks push buttons from the click to the pixels: the command and signals a click sets off, the
 * separate label window, the caption's placement and the pressed look. Buttons are children of a
 * panel at the frame's origin and are set up through named properties. Mouse helpers from the
 * fixture click, press and move, while a recorder captures the drawing operations in order.
 * Expected positions are worked out from the fixture's fixed character width and line height.
 */
#include "CommandLogging.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"

#include "Canvas/UI/DIBits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

using CommandLoggingPushButton = WidgetTest::CommandLogging<UI::SimplePushButton>;

class PushButtonTest : public WidgetTest::WidgetFixture {
protected:
    PushButtonTest() {
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 200, 100);
    }

    UI::Window* panel = nullptr;
    // Shared by the command wrapper and the click observer, so the order of the entries shows
    // which ran first.
    std::string log;
};

TEST_F(PushButtonTest, ClickRunsTheCommandThenObserversAndAnnouncesTheUndoText) {
    auto* button = new CommandLoggingPushButton(log, frame(), panel, "Apply", "Apply", "");
    button->setGeometry(20, 40, 60, 20);
    UI::setOwnProperty<String>(*button, "CommandID", String("Apply Preset"));
    button->clicked.connect([this] { log += "c"; }, observer.trackableInternals());
    std::vector<String> undo;
    button->undoPointSignal.connect([&](const String& text) { undo.push_back(text); },
                                    observer.trackableInternals());

    click(*button);
    EXPECT_EQ(log, "[Apply Preset]c");
    EXPECT_TRUE(undo.empty()) << "nothing is announced without an UndoPrefix";

    // With a prefix set, the same click also announces an undo text made of prefix, colon, space
    // and units. The list holds one entry, since the first click added none.
    UI::setOwnProperty<String>(*button, "UndoPrefix", String("Pfx"));
    UI::setOwnProperty<String>(*button, "UndoUnits", String("dB"));
    click(*button);
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo[0], String("Pfx: dB"));
}

// The button and its label dim by different amounts, 135 and 150. The label is a window of its
// own, so the button has to pass on each change of its enabled state.
TEST_F(PushButtonTest, DisabledButtonAndLabelAlphas) {
    auto* button = new UI::PushButton(frame(), panel, "Mode", String("Go"), String("Mode"));
    button->setEnabled(false);
    EXPECT_EQ(button->ownAlpha(), 135);
    ASSERT_NE(button->labelWindow(), nullptr);
    EXPECT_EQ(button->labelWindow()->propertyAlpha(), 150);
    button->setEnabled(true);
    EXPECT_EQ(button->labelWindow()->propertyAlpha(), 255);
}

TEST_F(PushButtonTest, LabelWindowComesWithItsTextAndSitsAbove) {
    auto* button = new UI::PushButton(frame(), panel, "Mode", String("Go"));
    button->setGeometry(30, 50, 60, 20);
    EXPECT_EQ(button->labelWindow(), nullptr);

    UI::setOwnProperty<String>(*button, "Label Text", String("Output Mode"));
    UI::MultiText* label = button->labelWindow();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parent(), panel) << "a sibling of the button";
    EXPECT_EQ(label->getName(), String("Mode Label Text"));
    // "Output Mode" has 11 characters, and the label is exactly as wide as its text.
    EXPECT_EQ(label->width(), 11 * kCharWidth);
    EXPECT_EQ(label->height(), kLineHeight);
    // With no offset the label starts one pixel right of the button's left edge, 30 + 1, and
    // leaves three pixels between its height and the button's top.
    EXPECT_EQ(label->rect().left, 31);
    EXPECT_EQ(label->rect().top, 50 - kLineHeight - 3);

    UI::setOwnProperty<UI::Point>(*button, "Label Offset", UI::Point{4, -2});
    // The offset is added to that place: 31 + 4 = 35 across, and -3 - 2 = -5 from the button's
    // top.
    EXPECT_EQ(label->rect().left, 35);
    EXPECT_EQ(label->rect().top, 50 - kLineHeight - 5);

    UI::setOwnProperty<String>(*button, "Label Text", String(""));
    EXPECT_EQ(button->labelWindow(), label) << "kept, with an empty text";
    // The label is a sibling and does not follow the button by itself, so the button must hide it
    // and, further down, delete it. Otherwise it would stay behind on the panel.
    button->hide();
    EXPECT_FALSE(label->isVisible());
    delete button;
    EXPECT_EQ(panel->childNamed("Mode Label Text"), nullptr) << "the button deletes its label";
}

TEST_F(PushButtonTest, CaptionIsCentredWithItsOffsetUnlessPreRendered) {
    auto* button = new UI::PushButton(frame(), panel, "Go", String("Go"));
    button->setGeometry(0, 0, 60, 21);
    UI::setOwnProperty<unsigned int>(*button, "Caption Color", 0x80FF0000u);
    UI::setOwnProperty<UI::Point>(*button, "Caption Offset", UI::Point{3, 1});
    DrawRecorder dc;
    drawAlone(*button, dc);
    ASSERT_EQ(dc.ops.size(), 3u);
    EXPECT_EQ(dc.ops[0].mode, 1) << "fill";
    EXPECT_EQ(dc.ops[1].mode, 0) << "outline";
    // The two characters are 12 pixels wide, so the caption starts at 3 + 24 = 27. The alpha
    // checked below is the top byte of the caption colour.
    EXPECT_EQ(dc.ops[2].point.x, 3 + (60 - 12) / 2);
    EXPECT_EQ(dc.ops[2].point.y, 1 + (21 - kLineHeight) / 2);
    EXPECT_EQ(dc.ops[2].alpha, 0x80);

    UI::setOwnProperty<bool>(*button, "Enable Pre-rendered Caption Text", true);
    dc.clearOps();
    drawAlone(*button, dc);
    const std::vector<DrawRecorder::Op> bitmaps = dc.of(Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    // The pre-rendered path centres the whole bitmap on (30, 10), half of 60 by 21 rounded down,
    // and subtracts half the bitmap, 6 each way. The offset of (3, 1) set above has no effect.
    EXPECT_EQ(bitmaps[0].point.x, 30 - 6) << "centred by its image, no offset";
    EXPECT_EQ(bitmaps[0].point.y, 10 - 6);
    ASSERT_TRUE(button->preRenderedCaption());
    // The pixel is fully opaque although the caption colour has alpha 0x80, so that alpha is not
    // baked into the bitmap.
    EXPECT_EQ(button->preRenderedCaption()->pixel(1, 1), 0xFFFF0000u)
        << "coverage as alpha, the colour's RGB";
}

TEST_F(PushButtonTest, SimpleButtonLooksPressedWhileItHoldsThePress) {
    auto* button = new UI::SimplePushButton(frame(), panel, "OK", "OK", "");
    button->setGeometry(10, 10, 40, 20);
    const auto look = [&] {
        DrawRecorder dc;
        drawAlone(*button, dc);
        return dc.ops;
    };
    std::vector<DrawRecorder::Op> up = look();
    ASSERT_GE(up.size(), 2u);
    EXPECT_EQ(up[0].kind, Kind::RoundRect);
    EXPECT_EQ(up[0].alpha, 255 - 64) << "no Color Fill Off yet: the fill colour, dimmed";
    // Edges are inclusive and ordered left, right, top, bottom. The border ends at 37 and 17 in a
    // 40 by 20 button, leaving two pixels right and below for the shadow, and the fill lies one
    // pixel inside the border.
    EXPECT_EQ(up[0].rect, UI::Rect(1, 36, 1, 16));
    EXPECT_EQ(up[1].rect, UI::Rect(0, 37, 0, 17)) << "the rounded border inset for its shadow";
    EXPECT_EQ(up.size(), 1u + 6u + 1u) << "fill, border with shadow, caption";

    press(*button);
    // The point lies outside the button, so isPressed turns false while the mouse is still held.
    // The drawing must go by the held press and not by that flag.
    moveTo(UI::Point{150, 90});
    EXPECT_FALSE(button->isPressed);
    std::vector<DrawRecorder::Op> down = look();
    EXPECT_EQ(down[0].alpha, 255) << "pressed look while the press is held";
    EXPECT_EQ(down.size(), 1u + 1u + 1u) << "no shadow";
    releaseAt(UI::Point{150, 90});

    // Once the off colour is set it is used as given, at full alpha, in place of the dimmed fill
    // colour.
    UI::setOwnProperty<unsigned int>(*button, "Color Fill Off", 0xFF224466u);
    up = look();
    EXPECT_EQ(up[0].color, 0xFF224466u);
    EXPECT_EQ(up[0].alpha, 255);
}

} // namespace
