/*
 * Checks which picture a pixmap button draws, how it sizes itself to its pictures and where it
 * puts an overlay. Pictures are added to an archive under the test's home directory and given to
 * the button by name through its properties. The button is then drawn alone into a recorder, and
 * the recorded image operations are compared by name, position and alpha. Sizes are read from the
 * button's rectangle, whose right and bottom edges are inclusive.
 */
#include "ArchiveImages.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/buttons/PixmapButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"

#include <gtest/gtest.h>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class PixmapButtonTest : public WidgetTest::WidgetFixture {
protected:
    PixmapButtonTest() {
        button = new UI::PixmapButton(frame(), nullptr, "Arrow");
        // The size starts at zero, so any width or height seen later comes from a picture or from
        // an explicit setSize().
        button->setGeometry(10, 10, 0, 0);
        normal = images.add("Normal", 30, 20, 0xFF101010u);
        pressed = images.add("Pressed", 30, 20, 0xFF202020u);
        disabled = images.add("Disabled", 30, 20, 0xFF303030u);
    }

    // The image ops of one drawing.
    std::vector<DrawRecorder::Op> drawn() {
        DrawRecorder dc;
        drawAlone(*button, dc);
        return dc.of(Kind::Image);
    }

    // Built from the fixture's home directory, which exists by then because base classes are
    // constructed before members. The constructor body can therefore add pictures at once.
    WidgetTest::ArchiveImages images{home.root()};
    UI::PixmapButton* button = nullptr;
    String normal;
    String pressed;
    String disabled;
};

TEST_F(PixmapButtonTest, DrawsTheImageOfItsState) {
    UI::setOwnProperty<String>(*button, "NormalImage", normal);
    UI::setOwnProperty<String>(*button, "PressedImage", pressed);
    struct Case {
        bool withDisabledImage;
        bool enabled;
        bool isPressed;
        const String* expected;
        int alpha;
    };
    // Without a disabled picture, a disabled button falls back to the normal or pressed one and
    // dims it to 135. With one set, an enabled button still ignores it, as the last row shows.
    const Case cases[] = {
        {false, true, false, &normal, 255},   {false, true, true, &pressed, 255},
        {false, false, false, &normal, 135},  {false, false, true, &pressed, 135},
        {true, false, false, &disabled, 135}, {true, true, true, &pressed, 255},
    };
    for (const Case& c : cases) {
        // The property is never taken back, so the rows that expect no disabled picture have to
        // come before those that set it.
        if (c.withDisabledImage)
            UI::setOwnProperty<String>(*button, "DisabledImage", disabled);
        button->setEnabled(c.enabled);
        button->setPressed(c.isPressed);
        const std::vector<DrawRecorder::Op> ops = drawn();
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].text, *c.expected) << "enabled " << c.enabled << " pressed " << c.isPressed;
        EXPECT_EQ(ops[0].point.x, 0);
        EXPECT_EQ(ops[0].alpha, c.alpha);
    }
}

TEST_F(PixmapButtonTest, EveryImageFitsAnAutoSizingButton) {
    UI::setOwnProperty<String>(*button, "NormalImage", images.add("N", 12, 9, 0xFF000000u));
    // Inclusive edges: 12 pixels from 10 end at 10 + 12 - 1 = 21, and 9 pixels end at 10 + 9 - 1 =
    // 18.
    EXPECT_EQ(button->rect(), UI::Rect(10, 21, 10, 18));
    UI::setOwnProperty<String>(*button, "PressedImage", images.add("P", 14, 11, 0xFF000000u));
    EXPECT_EQ(button->width(), 14);
    EXPECT_EQ(button->height(), 11);

    button->autoSize = false;
    // With auto-sizing off, a 40 pixel picture leaves the width at the 14 the pressed picture gave
    // it.
    UI::setOwnProperty<String>(*button, "NormalImage", images.add("Big", 40, 40, 0xFF000000u));
    EXPECT_EQ(button->width(), 14);
}

TEST_F(PixmapButtonTest, AMissingPictureLeavesAnEmptyButtonThatDrawsNothing) {
    UI::setOwnProperty<String>(*button, "NormalImage", String("png/NotInTheArchive.png"));
    EXPECT_EQ(button->width(), 0);
    EXPECT_EQ(button->height(), 0);
    // With inclusive edges an empty rectangle has right equal to left - 1; anything smaller would
    // mean a negative width.
    EXPECT_FALSE(button->rect().right < button->rect().left - 1) << "never inside out";
    button->autoSize = false;
    // A real area is set so that the empty recording is due to the missing picture and not to a
    // button without any size.
    button->setSize(20, 20);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(PixmapButtonTest, OverlaySitsCentredWithItsOffsetAndDropsWhenPressed) {
    button->autoSize = false;
    button->setSize(21, 20);
    const std::shared_ptr<UI::DIBits> arrow = UI::DIBits::create(UI::Size{7, 4}, 0xFFFFFFFFu);
    button->setOverlayBitmaps(arrow, arrow, UI::Point{}, UI::Point{2, -1});
    struct Case {
        bool isPressed;
        bool shift;
        UI::Point expected;
    };
    // Centring gives x = (21 - 7) / 2 = 7 and y = (20 - 4) / 2 = 8. Pressed, the second offset
    // applies, giving (7 + 2, 8 - 1) = (9, 7), and the shift moves that one pixel down to (9, 8).
    for (const Case& c : {Case{false, true, {7, 8}}, Case{true, true, {9, 8}}, Case{true, false, {9, 7}}}) {
        button->shiftOverlayWhenPressed = c.shift;
        button->setPressed(c.isPressed);
        const std::vector<DrawRecorder::Op> ops = drawn();
        ASSERT_EQ(ops.size(), 1u) << "no button image, only the overlay";
        EXPECT_EQ(ops[0].point.x, c.expected.x) << "pressed " << c.isPressed << " shift " << c.shift;
        EXPECT_EQ(ops[0].point.y, c.expected.y) << "pressed " << c.isPressed << " shift " << c.shift;
    }

    button->setOverlayImages(nullptr, nullptr, UI::Point{}, UI::Point{});
    // With no overlay the call must report failure and leave the caller's point alone; -5 is a
    // value that centring would not yield here.
    UI::Point untouched{-5, -5};
    EXPECT_FALSE(button->overlayImage(untouched));
    EXPECT_EQ(untouched.x, -5);
}

} // namespace
