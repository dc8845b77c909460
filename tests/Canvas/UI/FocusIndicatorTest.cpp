/*
 * Drives a focus indicator by hand on a fake clock and checks where it stands after each step. A
 * move only sets a destination; the rectangle changes as the clock advances and the frame ticks,
 * so a test must do both to see a glide progress. The last test goes through a second frame
 * instead, where Tab makes the frame create and place its own indicator.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/Frame.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An indicator that draws around its window, as the style family's does.
class GrowingIndicator : public UI::FocusIndicator {
public:
    using UI::FocusIndicator::FocusIndicator;
    UI::Rect adjustFocusRect(const UI::Rect& r) override {
        // Grows by two pixels on each side: a window at Rect(20, 59, 30, 39) gives Rect(18, 61,
        // 28, 41).
        return UI::Rect(r.left - 2, r.right + 2, r.top - 2, r.bottom + 2);
    }
};

class FocusIndicatorTest : public UITest::CanvasFixture {
protected:
    FocusIndicatorTest() {
        indicator = new UI::FocusIndicator(frame(), nullptr);
        indicator->setGeometry(0, 0, 10, 10);
    }

    // The clock moves first, so that the tick already sees the new time.
    void advance(std::int64_t ms) {
        clock.advanceMs(ms);
        frame().tick();
    }

    UI::FocusIndicator* indicator = nullptr;
    const UI::Rect target{100, 139, 50, 69};
};

TEST_F(FocusIndicatorTest, TheSameStyleGlidesOver125Milliseconds) {
    indicator->moveTo(target, 0, false);
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_EQ(indicator->rect(), UI::Rect(0, 9, 0, 9)) << "starts where it is";
    advance(62);
    EXPECT_GT(indicator->rect().left, 0);
    EXPECT_LT(indicator->rect().left, 100);
    advance(63);
    EXPECT_EQ(indicator->rect(), target);
    EXPECT_FALSE(indicator->isAnimating());
}

// The second glide gets the full 125 ms again, counted from the interruption and not from the
// first move.
TEST_F(FocusIndicatorTest, AMoveDuringAGlideRestartsFromWhereItIs) {
    indicator->moveTo(target, 0, false);
    advance(62);
    const UI::Rect halfway = indicator->rect();
    const UI::Rect second(10, 19, 10, 19);
    indicator->moveTo(second, 0, false);
    EXPECT_EQ(indicator->rect(), halfway);
    advance(125);
    EXPECT_EQ(indicator->rect(), second);
}

TEST_F(FocusIndicatorTest, AStyleChangeOrAnImmediateMoveJumps) {
    indicator->moveTo(target, 3, false);
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_EQ(indicator->rect(), target);
    EXPECT_EQ(indicator->style(), 3);

    const UI::Rect second(10, 19, 10, 19);
    indicator->moveTo(second, 3, true);
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_EQ(indicator->rect(), second);
}

TEST_F(FocusIndicatorTest, TheFrameLetsTheIndicatorAdjustTheFocusRectangle) {
    // Set before the second host exists, so that its frame gets the growing indicator.
    canvas->widgetCreators().focusIndicator = [](UI::Frame& f, UI::Window* parent) {
        return new GrowingIndicator(f, parent);
    };
    UITest::FakeHostWindow host2(*canvas, "Second");
    host2.open();
    platform->focused = host2.nativeWindow();
    UI::Frame& second = *host2.frame();
    auto* window = new UI::Window(second, nullptr, "Focused");
    window->setGeometry(20, 30, 40, 10);
    second.setFocusOrder({window});
    second.setFocusWindow(window);
    second.handleKeyEvent(0, 9, 0, 0, false); // Tab shows the indicator
    ASSERT_NE(second.focusIndicator(), nullptr);
    EXPECT_EQ(second.focusIndicator()->target(), UI::Rect(18, 61, 28, 41));
    EXPECT_EQ(second.focusIndicator()->rect(), UI::Rect(18, 61, 28, 41)) << "the first placement jumps";
    // The window has to go before host2, which takes the frame with it at the end of the scope.
    delete window;
}

} // namespace
