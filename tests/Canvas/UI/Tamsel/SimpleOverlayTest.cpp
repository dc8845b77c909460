/*
 * Tests a window that paints a single translucent rectangle over its whole area. Colour and
 * strength are separate properties, and the tests read the recorded operation to see how the two
 * combine. The overlay ignores its own window alpha and its children.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/SimpleOverlay.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::SimpleOverlay;
using Kind = FamilyTest::DrawRecorder::Kind;

class SimpleOverlayTest : public FamilyTest::FamilyFixture {
protected:
    SimpleOverlayTest() {
        overlay = new SimpleOverlay(frame(), panel, "Wash");
        overlay->setGeometry(10, 10, 40, 30);
    }
    std::vector<FamilyTest::DrawRecorder::Op> drawn() {
        FamilyTest::DrawRecorder dc;
        drawAlone(*overlay, dc);
        // All operations are returned, not just rectangles, so a count of one also proves that
        // nothing else was painted.
        return dc.ops;
    }

    SimpleOverlay* overlay = nullptr;
};

struct WashCase {
    const char* what;
    unsigned int color;
    unsigned int alpha;
    std::uint32_t drawnColor;
    std::uint8_t drawnAlpha;
};

TEST_F(SimpleOverlayTest, FillsTheWholeWindowWithTheColourMadeOpaqueAtTheLowByteOfTheAlpha) {
    // The colour's own alpha is replaced by 0xFF, so 0x00123456 is drawn as 0xFF123456. The
    // strength keeps its low byte only: 300 - 256 is 44.
    const WashCase cases[] = {
        {"defaults", 0xFFFFFFFFu, 68u, 0xFFFFFFFFu, 68},
        {"colour alpha ignored", 0x00123456u, 200u, 0xFF123456u, 200},
        {"low byte of the alpha", 0xFF000000u, 300u, 0xFF000000u, 44},
    };
    for (const WashCase& c : cases) {
        UI::setOwnProperty<unsigned int>(*overlay, "Color Overlay", c.color);
        UI::setOwnProperty<unsigned int>(*overlay, "Color Alpha", c.alpha);
        const auto ops = drawn();
        ASSERT_EQ(ops.size(), 1u) << c.what;
        EXPECT_EQ(ops[0].kind, Kind::Rect) << c.what;
        // The rectangle is in the overlay's own coordinates, so its position of 10, 10 does not
        // show.
        EXPECT_EQ(ops[0].rect, UI::Rect(0, 39, 0, 29)) << c.what;
        EXPECT_EQ(ops[0].mode, int(UI::DrawContext::DrawMode::Fill)) << c.what;
        EXPECT_EQ(ops[0].color, c.drawnColor) << c.what;
        EXPECT_EQ(ops[0].alpha, c.drawnAlpha) << c.what;
    }
}

TEST_F(SimpleOverlayTest, NeitherTheWindowAlphaNorChildrenTakePartAndAChangeDoesNotRepaint) {
    auto* child = new UI::Window(frame(), overlay, "Child");
    child->setGeometry(0, 0, 10, 10);
    overlay->setAlphaProperty(10);
    const auto ops = drawn();
    ASSERT_EQ(ops.size(), 1u);
    // 68 is the default strength; neither the window alpha of 10 nor the child changes it.
    EXPECT_EQ(ops[0].alpha, 68);

    frame().setPaintingEnabled(true);
    // Delivering the pending update first empties the dirty list, so any rectangle found below
    // would come from the colour change.
    host->deliverUpdate();
    UI::setOwnProperty<unsigned int>(*overlay, "Color Overlay", 0xFF00FF00u);
    EXPECT_TRUE(frame().dirtyRects().empty());
    EXPECT_EQ(overlay->overlayColor(), 0xFF00FF00u);
}

} // namespace
