/*
 * Checks that a left press and a redraw request sent through the platform layer arrive as events
 * at the windows they name. Both tests create windows whose callback appends to one shared list,
 * make the request, and pump the run loop until the filtered list holds what they wait for. The
 * list only grows by itself, so a test that cares about later events alone has to clear it first.
 */
#include "XDisplayFixture.h"

#include <gtest/gtest.h>

#include <vector>

// What the window system hands to windows of other programs on the editor's
// behalf: a press of the left button, and the request to draw a window and
// everything inside it again. Windows of this connection stand in for the
// other program's; they hear the events as it would.
namespace {

class EventsForOtherWindowsOnX : public XTest::XDisplayFixture {
protected:
    Platform::WindowId make(Platform::WindowId parent, int x, int y, int width, int height) {
        Platform::WindowOptions options;
        options.parent = parent;
        options.x = x;
        options.y = y;
        options.width = width;
        options.height = height;
        options.title = "Other program";
        return makeWindow(options, [this](const Platform::WindowEvent& event) { events.push_back(event); });
    }
    // Returns copies in order of arrival, so front() is the earliest match. The result is empty
    // when nothing matched, so callers wait for an event before they use front().
    std::vector<Platform::WindowEvent> eventsOf(Platform::WindowId window,
                                                Platform::WindowEvent::Type type) const {
        std::vector<Platform::WindowEvent> found;
        for (const Platform::WindowEvent& event : events)
            if (event.window == window && event.type == type)
                found.push_back(event);
        return found;
    }

    std::vector<Platform::WindowEvent> events;
};

TEST_F(EventsForOtherWindowsOnX, ALeftPressArrivesWhereItWasSentWithItsModifiers) {
    const Platform::WindowId target = make(0, 0, 0, 200, 150);
    ASSERT_TRUE(system->sendLeftButtonPress(target, 55, 66, Platform::ControlDown | Platform::AltDown));
    ASSERT_TRUE(pumpUntil([&] { return !eventsOf(target, Platform::WindowEvent::ButtonDown).empty(); }))
        << "the press never arrived";
    const Platform::WindowEvent press = eventsOf(target, Platform::WindowEvent::ButtonDown).front();
    EXPECT_EQ(press.button, 1);
    EXPECT_EQ(press.x, 55);
    EXPECT_EQ(press.y, 66);
    // The mask drops other state bits, such as Num Lock, that the display may have set. Shift
    // stays in it so that a modifier nobody asked for fails the test.
    EXPECT_EQ(press.state & (Platform::ControlDown | Platform::AltDown | Platform::ShiftDown),
              Platform::ControlDown | Platform::AltDown);
    // Window 0 names no target, and the call must report that by returning false.
    EXPECT_FALSE(system->sendLeftButtonPress(0, 1, 1, 0));
}

TEST_F(EventsForOtherWindowsOnX, ARedrawExposesTheWholeWindowAndEveryShownWindowInsideIt) {
    const Platform::WindowId outer = make(0, 0, 0, 220, 160);
    const Platform::WindowId inner = make(outer, 20, 30, 100, 60);
    // A child does not become viewable until its parent is mapped, so the inner window's first
    // expose comes only after the outer one is shown.
    system->showWindow(inner, false);
    system->showWindow(outer, false);
    // The server's own exposes of the first mapping come first.
    ASSERT_TRUE(pumpUntil([&] {
        return !eventsOf(outer, Platform::WindowEvent::Exposed).empty() &&
               !eventsOf(inner, Platform::WindowEvent::Exposed).empty();
    })) << "the windows were never shown";
    // Left in the list, the first exposes would end the next wait at once and be the ones measured
    // below.
    events.clear();

    system->redrawWindowTree(outer);
    ASSERT_TRUE(pumpUntil([&] {
        return !eventsOf(outer, Platform::WindowEvent::Exposed).empty() &&
               !eventsOf(inner, Platform::WindowEvent::Exposed).empty();
    })) << "not every window was exposed again";
    const struct {
        Platform::WindowId window;
        int width;
        int height;
    } expected[] = {{outer, 220, 160}, {inner, 100, 60}};
    for (const auto& e : expected) {
        // Only the first expose is measured, so the redraw must cover the window in one event: for
        // the inner window 100 x 60 from its own origin, not from its place at (20, 30) in the
        // outer one.
        const Platform::WindowEvent exposed = eventsOf(e.window, Platform::WindowEvent::Exposed).front();
        EXPECT_EQ(exposed.x, 0);
        EXPECT_EQ(exposed.y, 0);
        EXPECT_EQ(exposed.width, e.width);
        EXPECT_EQ(exposed.height, e.height);
    }
}

} // namespace
