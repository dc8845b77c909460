/*
 * Drags splitters with simulated mouse events and checks which edge position they propose and how
 * they paint. The fixture writes each signal into one string, "d" plus the position for dragged
 * and "c" for changed, so a single comparison covers order, count and values. Nothing here moves
 * the splitter in answer to a proposal, so the local points of one drag are all measured from the
 * same edge.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/scrolling/Splitter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using WidgetTest::DrawRecorder;

class SplitterTest : public WidgetTest::WidgetFixture {
protected:
    UI::Splitter* make(bool live, int orientation = 0) {
        auto* splitter = new UI::Splitter(frame(), panel, "Split", orientation, live);
        splitter->dragged.connect(
            [this, splitter](UI::Splitter* who, int position) {
                // A wrong sender turns the "d" into "?", so comparing the string checks the first
                // argument as well.
                events += (who == splitter ? "d" : "?") + std::to_string(position) + " ";
            },
            observer.trackableInternals());
        splitter->changed.connect([this] { events += "c "; }, observer.trackableInternals());
        return splitter;
    }
    UI::Point local(const UI::Window& w, int x, int y) { return at(w, UI::Point{x, y}); }

    UI::Window* panel = [this] {
        frame().setFrameRect(UI::Rect(0, 399, 0, 199));
        auto* p = new UI::Window(frame(), nullptr, "Panel");
        p->setGeometry(0, 0, 300, 100);
        return p;
    }();
    std::string events;
};

TEST_F(SplitterTest, AReleaseProposesTheEdgeThatKeepsTheGrabbedPointUnderThePointer) {
    UI::Splitter* splitter = make(false);
    splitter->setGeometry(200, 0, 10, 80);
    EXPECT_EQ(splitter->width(), 3);
    EXPECT_EQ(splitter->currentCursor().shape(), UI::Cursor::ArrowWE);

    mouse(UITest::kLeftDown, local(*splitter, 1, 10), UITest::kLeftButton);
    EXPECT_EQ(frame().captureWindow(), splitter);
    moveTo(local(*splitter, 21, 10));
    moveTo(local(*splitter, 41, 10));
    EXPECT_EQ(events, "") << "not live: nothing while moving";
    // The grab was at 1 and the release is at 41, so the edge 200 moves by 40 to 240.
    releaseAt(local(*splitter, 41, 10));
    EXPECT_EQ(events, "d240 c ");
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_FALSE(splitter->isDragging());

    events.clear();
    mouse(UITest::kLeftDown, local(*splitter, 1, 10), UITest::kLeftButton);
    releaseAt(local(*splitter, 1, 10));
    EXPECT_EQ(events, "d200 c ") << "a click proposes the unchanged edge";
}

TEST_F(SplitterTest, ALiveSplitterProposesAtEveryMoveAndNotAtTheRelease) {
    UI::Splitter* splitter = make(true, 1);
    splitter->setGeometry(0, 50, 300, 10);
    EXPECT_EQ(splitter->height(), 3);
    EXPECT_EQ(splitter->currentCursor().shape(), UI::Cursor::ArrowNS);

    mouse(UITest::kLeftDown, local(*splitter, 100, 2), UITest::kLeftButton);
    // Grabbed at 2 with the edge at 50: 12 gives 50 + 10 = 60 and -8 gives 50 - 10 = 40.
    moveTo(local(*splitter, 100, 12));
    moveTo(local(*splitter, 100, -8));
    releaseAt(local(*splitter, 100, -8));
    EXPECT_EQ(events, "d60 c d40 c ") << "the owner did not move it: both relative to edge 50";
}

TEST_F(SplitterTest, MovesWithoutTheCaptureGoOnToTheWindowsBeneath) {
    UI::Splitter* splitter = make(true);
    splitter->setGeometry(100, 0, 3, 80);
    // With no press before them, the move is reported as unhandled and the release as handled, and
    // neither sends a signal.
    EXPECT_FALSE(splitter->mouseMove(UI::Point{1, 1}, 0));
    EXPECT_TRUE(splitter->leftButtonUp(UI::Point{1, 1}, 0));
    EXPECT_EQ(events, "");
}

TEST_F(SplitterTest, PlainWhiteAndSimpleGreyFillsAtTheWindowsAlpha) {
    UI::Splitter* plain = make(false);
    plain->setGeometry(10, 0, 3, 40);
    auto* simple = new UI::SimpleSplitter(frame(), panel, "Simple", 1, false);
    simple->setGeometry(0, 50, 60, 3);
    panel->applyAlpha(100);
    for (auto [window, color] :
         {std::pair<UI::Window*, std::uint32_t>{plain, 0xffffffffu}, {simple, 0xffa0a0a0u}}) {
        DrawRecorder dc;
        drawAlone(*window, dc);
        ASSERT_EQ(dc.ops.size(), 1u);
        // Rect takes left, right, top and bottom with the last pixel included, so the 3 x 40
        // splitter is filled as 0..2 by 0..39.
        EXPECT_EQ(dc.ops[0].rect, UI::Rect(0, window->width() - 1, 0, window->height() - 1));
        EXPECT_EQ(dc.ops[0].mode, 1);
        EXPECT_EQ(dc.ops[0].color, color);
        EXPECT_EQ(dc.ops[0].alpha, window->drawAlpha());
        // The fixed 100 shows that the panel's alpha reached the child; equality with drawAlpha
        // alone would not.
        EXPECT_EQ(window->drawAlpha(), 100);
    }
}

} // namespace
