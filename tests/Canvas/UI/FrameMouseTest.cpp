/*
 * Checks how a UI frame turns native mouse and drag input into calls on its windows: who is asked
 * first, who is passed over, and what happens when a handler changes the window tree halfway.
 * Tests feed input to the frame, often through the mouse() helper, and recording windows append a
 * line to a shared log for what reaches them. Assertions read that log, or the fake platform and
 * host, which record focus, capture, cursor and drop format changes. Because the log is shared and
 * keeps growing, a test that wants only its latest events clears it first.
 */
#include "CanvasFixture.h"
#include "InputEventKinds.h"

#include "Canvas/UI/DragInfo.h"
#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using UITest::RecordingWindow;

using UITest::kLeftDown;
using UITest::kLeftUp;
using UITest::kRightDown;
using UITest::kMove;
using UITest::kWheel;
using UITest::kLeftButton;

namespace {


// A parent P holding two overlapping children, A below B; (40, 40) lies in
// all three.
class FrameMouseTest : public UITest::CanvasFixture {
protected:
    // Rectangles are given as left, right, top, bottom with both ends included, and a child's
    // rectangle is relative to its parent. B is made after A and so lies above it. The point (40,
    // 40) is therefore 40,40 in P, 30,30 in A and 10,10 in B, the numbers that recur in the
    // expected log lines.
    FrameMouseTest() {
        p = make("P", nullptr, UI::Rect(0, 99, 0, 99));
        a = make("A", p, UI::Rect(10, 49, 10, 49));
        b = make("B", p, UI::Rect(30, 69, 30, 69));
        // Lets the table rows name windows by string. The map holds plain pointers and does not
        // notice when a test deletes a window.
        windows = {{"P", p}, {"A", a}, {"B", b}};
        log.clear();
    }
    // Only P is deleted, because A and B go with their parent. A test that deletes A itself does
    // so earlier, while P is still alive.
    ~FrameMouseTest() override { delete p; }

    bool mouse(std::int32_t kind, int x, int y, std::uint32_t flags = 0, std::int32_t delta = 0) {
        return frame().handleMouseEvent(kind, UI::Point{x, y}, flags, delta);
    }

    RecordingWindow* p = nullptr;
    RecordingWindow* a = nullptr;
    RecordingWindow* b = nullptr;
    std::map<std::string, RecordingWindow*> windows;
};

// One row of the routing table: the window state to set up, a single event to send, and the log
// and return value it must produce. The rows are brace-initialised by position, so the order of
// the fields must not change without changing the rows.
struct RoutingCase {
    const char* description;
    std::int32_t kind;
    UI::Point point;
    std::uint32_t flags;
    // Maps a window's name to the events it reports as handled. A window that is not listed
    // declines everything, so the event travels on to the next candidate.
    std::map<std::string, std::set<std::string>> handles;
    std::set<std::string> hidden;
    std::set<std::string> disabled;
    std::set<std::string> wantMoves;
    std::vector<std::string> expectedLog;
    bool expectedResult;
};

class MouseRoutingTest : public FrameMouseTest, public ::testing::WithParamInterface<RoutingCase> {};

// Sets up the windows from the row, sends one event and compares what was logged. The fixture
// builds a new tree for each row, so no state has to be undone afterwards.
TEST_P(MouseRoutingTest, RoutesLikeTheTableSays) {
    const RoutingCase& c = GetParam();
    for (const auto& [name, handled] : c.handles)
        windows[name]->handles = handled;
    for (const std::string& name : c.hidden)
        windows[name]->hide();
    for (const std::string& name : c.disabled)
        windows[name]->setEnabled(false);
    for (const std::string& name : c.wantMoves)
        windows[name]->setWantsMouseMoves(true);
    // Hiding, disabling and the like may themselves be logged, so the log is emptied just before
    // the event under test.
    log.clear();

    EXPECT_EQ(mouse(c.kind, c.point.x, c.point.y, c.flags), c.expectedResult) << c.description;
    std::vector<std::string> events;
    // Hover notices are dropped here because they depend on where the mouse was before, not on the
    // routing that the table describes.
    for (const std::string& line : log) {
        if (line.find(" enter") == std::string::npos && line.find(" leave") == std::string::npos)
            events.push_back(line);
    }
    EXPECT_EQ(events, c.expectedLog) << c.description;
}

// Coordinates in the expected lines are local to the window named: (40, 40) less B's corner (30,
// 30) gives 10,10, and the wheel at (15, 15) less A's corner (10, 10) gives 5,5. The order of the
// lines is the order of asking, so a row ends at the first window that handles the event, or at P
// if none does.
INSTANTIATE_TEST_SUITE_P(
    Cases, MouseRoutingTest,
    ::testing::Values(
        RoutingCase{"unhandled press: top-most sibling, lower sibling, parent",
                    kLeftDown,
                    {40, 40},
                    kLeftButton,
                    {},
                    {},
                    {},
                    {},
                    {"B leftDown 10,10 flags 1", "A leftDown 30,30 flags 1", "P leftDown 40,40 flags 1"},
                    false},
        RoutingCase{"a handled press reaches nobody else",
                    kLeftDown,
                    {40, 40},
                    kLeftButton,
                    {{"B", {"leftDown"}}},
                    {},
                    {},
                    {},
                    {"B leftDown 10,10 flags 1"},
                    true},
        RoutingCase{"the lower sibling takes what the upper one declined",
                    kRightDown,
                    {40, 40},
                    0,
                    {{"A", {"rightDown"}}},
                    {},
                    {},
                    {},
                    {"B rightDown 10,10 flags 0", "A rightDown 30,30 flags 0"},
                    true},
        RoutingCase{"a hidden window is passed over, its parent still asked",
                    kLeftDown,
                    {40, 40},
                    0,
                    {},
                    {"B"},
                    {},
                    {},
                    {"A leftDown 30,30 flags 0", "P leftDown 40,40 flags 0"},
                    false},
        RoutingCase{"a disabled window is passed over",
                    kLeftDown,
                    {40, 40},
                    0,
                    {},
                    {},
                    {"A"},
                    {},
                    {"B leftDown 10,10 flags 0", "P leftDown 40,40 flags 0"},
                    false},
        RoutingCase{"a disabled parent hides its whole subtree",
                    kLeftDown,
                    {40, 40},
                    0,
                    {},
                    {},
                    {"P"},
                    {},
                    {},
                    false},
        RoutingCase{"a buttonless move reaches only windows that want moves",
                    kMove,
                    {40, 40},
                    0,
                    {{"A", {"move"}}},
                    {},
                    {},
                    {"A"},
                    {"A move 30,30 flags 0"},
                    true},
        RoutingCase{"a move with a button held reaches everyone on the path",
                    kMove,
                    {40, 40},
                    kLeftButton,
                    {},
                    {},
                    {},
                    {},
                    {"B move 10,10 flags 1", "A move 30,30 flags 1", "P move 40,40 flags 1"},
                    false},
        RoutingCase{"the wheel carries its delta",
                    kWheel,
                    {15, 15},
                    0,
                    {{"A", {"wheel"}}},
                    {},
                    {},
                    {},
                    {"A wheel 5,5 flags 0 delta 0"},
                    true},
        RoutingCase{
            "outside every window nothing happens", kLeftDown, {150, 50}, 0, {}, {}, {}, {}, {}, false}));

// With the origin at (5, 7), client point (45, 47) becomes frame point (40, 40), which is 10,10
// inside B. Only the first line is checked, since the unhandled press also goes on to A and P.
TEST_F(FrameMouseTest, FramePointsAreClientPointsLessTheOrigin) {
    frame().setOrigin(UI::Point{5, 7});
    mouse(kLeftDown, 45, 47);
    EXPECT_EQ(log.front(), "B leftDown 10,10 flags 0");
}

// The window covers the point and would handle the press, so the false result can only come from
// the host not having been opened.
TEST_F(FrameMouseTest, EventsBeforeTheNativeWindowExistAreIgnored) {
    UITest::FakeHostWindow unopened(*canvas, "Unopened");
    auto* window = new RecordingWindow(*unopened.frame(), nullptr, "W", log);
    window->setGeometry(0, 0, 50, 50);
    window->handles = {"leftDown"};
    EXPECT_FALSE(unopened.frame()->handleMouseEvent(kLeftDown, UI::Point{10, 10}, 0, 0));
    EXPECT_THAT(log, IsEmpty());
    // The window has to go before the local host, whose frame it belongs to, leaves scope.
    delete window;
}

TEST_F(FrameMouseTest, APressGivesTheNativeWindowTheKeyboardFocusUnlessTheCanvasSaysNot) {
    platform->focused = 0;
    mouse(kLeftDown, 40, 40);
    EXPECT_THAT(platform->focusRequests, ElementsAre(host->nativeWindow()));

    // Focus is taken away again so that the second press would have a reason to ask for it. The
    // count staying at one then shows that the canvas setting suppressed the request.
    platform->focused = 0;
    canvas->setTakeKeyboardFocus(false);
    mouse(kRightDown, 40, 40);
    EXPECT_EQ(platform->focusRequests.size(), 1u);
}

// Capture bypasses the hit test and the enabled check: A is disabled and both points lie outside
// it, yet it gets them in its own coordinates, (150, 90) less (10, 10) being 140,80. The
// buttonless move arrives too, although A never asked for moves.
TEST_F(FrameMouseTest, TheCaptureWindowGetsEverythingWhereverTheMouseIs) {
    frame().setMouseCapture(a);
    a->setEnabled(false);
    mouse(kLeftDown, 150, 90);
    mouse(kMove, 60, 60);
    EXPECT_THAT(log, ElementsAre("A leftDown 140,80 flags 0", "A move 50,50 flags 0"));
    EXPECT_THAT(platform->captureEvents, ElementsAre("capture"));
}

// Setting the same holder twice has no effect, neither in the log nor on the platform. Handing
// capture to B first sends A a made-up left release at 0,0, so that A can end whatever it began
// with the press, and the native capture is released and taken anew.
TEST_F(FrameMouseTest, ANewCaptureFirstReleasesTheOldHolder) {
    frame().setMouseCapture(a);
    frame().setMouseCapture(a);
    EXPECT_THAT(log, IsEmpty());
    frame().setMouseCapture(b);
    EXPECT_THAT(log, ElementsAre("A leftUp 0,0 flags 0"));
    EXPECT_EQ(frame().captureWindow(), b);
    EXPECT_THAT(platform->captureEvents, ElementsAre("capture", "release", "capture"));
    frame().releaseMouseCapture();
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_EQ(platform->captured, 0u);
}

// The capture holder disappears while the frame is still delivering to it. The frame must drop its
// pointer and give back the native capture, or later input would go to a deleted window.
TEST_F(FrameMouseTest, ACaptureWindowDeletedInItsOwnHandlerReleasesTheNativeCapture) {
    frame().setMouseCapture(a);
    a->onEvent = [this](const std::string& event) {
        if (event == "leftUp") {
            delete a;
            a = nullptr;
        }
    };
    mouse(kLeftUp, 40, 40);
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_EQ(platform->captured, 0u);
    EXPECT_THAT(platform->captureEvents, ElementsAre("capture", "release"));
    // The next event finds the tree as it is now.
    log.clear();
    // With A gone and no capture left, normal routing resumes: B first, then P.
    mouse(kLeftDown, 40, 40);
    EXPECT_THAT(log, ElementsAre("B leftDown 10,10 flags 0", "P leftDown 40,40 flags 0"));
}

// B is asked first and deletes A, which would have been next. The walk must notice that and go on
// to P; using a list of siblings gathered beforehand without checking it would touch freed memory.
TEST_F(FrameMouseTest, AWindowDeletingItsSiblingDuringTheVisitIsNotVisitedAfterwards) {
    b->onEvent = [this](const std::string& event) {
        if (event == "leftDown") {
            delete a;
            a = nullptr;
        }
    };
    mouse(kLeftDown, 40, 40);
    EXPECT_THAT(log, ElementsAre("B leftDown 10,10 flags 0", "P leftDown 40,40 flags 0"));
}

// Hover is tracked for each window, not just for the top one. At (40, 40) B enters, but A gets no
// leave even though B covers it, because the point is still inside A's rectangle.
TEST_F(FrameMouseTest, HoverSendsEnterAndLeaveToWindowsThatWantMoves) {
    frame().onMouseEnteredHost();
    a->setWantsMouseMoves(true);
    b->setWantsMouseMoves(true);
    mouse(kMove, 15, 15);
    EXPECT_THAT(log, ElementsAre("A enter", "A move 5,5 flags 0"));
    log.clear();
    mouse(kMove, 40, 40);
    EXPECT_THAT(log, ElementsAre("B enter", "B move 10,10 flags 0", "A move 30,30 flags 0"));
    log.clear();
    frame().onMouseLeftHost();
    // Both windows must be told, but the order is not part of the contract, so the lines are
    // sorted before comparing.
    std::vector<std::string> leaves = log;
    std::sort(leaves.begin(), leaves.end());
    EXPECT_THAT(leaves, ElementsAre("A leave", "B leave"));
}

// No mouse event is sent here: updateMousePosition() asks the platform for the pointer and
// compares it with the windows as they now lie. After the move A begins at (60, 60), so the
// unmoved pointer at (15, 15) is outside it and A gets a leave.
TEST_F(FrameMouseTest, ContentMovedUnderAStillMouseUpdatesTheHover) {
    frame().onMouseEnteredHost();
    a->setWantsMouseMoves(true);
    platform->pointer = UI::Point{15, 15};
    frame().updateMousePosition();
    EXPECT_THAT(log, ElementsAre("A enter"));
    a->move(60, 60);
    frame().updateMousePosition();
    EXPECT_THAT(log, ElementsAre("A enter", "A leave"));
}

// The frame's client area at (300, 200) on the screen: the pointer and
// screen places go through the display's scale.
TEST_F(FrameMouseTest, ThePointerAndScreenPlacesFollowTheDisplaysScale) {
    platform->clientOrigins[host->nativeWindow()] = UI::Point{300, 200};
    // Screen to frame subtracts the client corner, divides by the scale, rounds down and then
    // subtracts the origin. At scale 2, (341 - 300) / 2 is 20.5 and gives 20; with origin 5 that
    // becomes 15. Rounding down rather than towards zero matters left of the client area, where
    // (299 - 300) / 2 is -0.5 and must give -1, not 0.
    const struct Case {
        const char* what;
        float scale;
        UI::Point origin;
        UI::Point pointer;
        UI::Point inFrame;
        UI::Point framePoint;
        UI::Point onScreen;
    } cases[] = {
        {"scale 1", 1.0f, {}, {341, 251}, {41, 51}, {10, 20}, {310, 220}},
        {"scale 2 halves the pointer's distance", 2.0f, {}, {341, 251}, {20, 25}, {10, 20}, {320, 240}},
        {"left of the client area", 2.0f, {}, {299, 199}, {-1, -1}, {-1, -1}, {298, 198}},
        {"the frame's origin is in its own pixels", 2.0f, {5, 7}, {341, 251}, {15, 18}, {10, 20}, {330, 254}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->scale = c.scale;
        frame().setOrigin(c.origin);
        platform->pointer = c.pointer;
        EXPECT_EQ(frame().cursorPosition(), c.inFrame);
        EXPECT_EQ(frame().screenToFrame(c.pointer), c.inFrame);
        EXPECT_EQ(frame().frameToScreen(c.framePoint), c.onScreen);
        // Going to the screen and back has to return the same frame point, also for negative
        // coordinates and a shifted origin.
        EXPECT_EQ(frame().screenToFrame(c.onScreen), c.framePoint);
    }
    host->scale = 2.0f;
    // The last case leaves an origin of (5, 7) behind, which would shift the results below.
    frame().setOrigin(UI::Point{});
    EXPECT_EQ(frame().clientScreenPosition(), (UI::Point{300, 200}));
    // A rectangle's far edges map to the last screen pixel of their frame pixel, not the first:
    // right is 300 + 19 * 2 + 1 = 339 and bottom is 200 + 24 * 2 + 1 = 249.
    EXPECT_EQ(frame().frameToScreen(UI::Rect(10, 19, 20, 24)), UI::Rect(320, 339, 240, 249))
        << "every screen pixel of the frame's rectangle";
}

TEST_F(FrameMouseTest, AtScaleTwoAStillMouseIsFoundAtHalfItsScreenDistance) {
    host->scale = 2.0f;
    frame().onMouseEnteredHost();
    a->setWantsMouseMoves(true);
    // Screen (60, 60) is frame (30, 30), inside A (10..49); read as frame
    // pixels it would lie outside A.
    platform->pointer = UI::Point{60, 60};
    frame().updateMousePosition();
    EXPECT_THAT(log, ElementsAre("A enter"));
}

// A is hovered when it deletes itself, so the frame still owes it a leave. Moving away and leaving
// the host must both find that the hovered entry is gone.
TEST_F(FrameMouseTest, AHoveredWindowDeletedInItsOwnHandlerIsForgotten) {
    frame().onMouseEnteredHost();
    a->setWantsMouseMoves(true);
    a->onEvent = [this](const std::string& event) {
        if (event == "move") {
            delete a;
            a = nullptr;
        }
    };
    mouse(kMove, 15, 15);
    ASSERT_EQ(a, nullptr);
    log.clear();
    mouse(kMove, 150, 90);
    frame().onMouseLeftHost();
    EXPECT_THAT(log, IsEmpty());
}

// A has no cursor of its own, so at (15, 15) the search goes up to P and finds the hand. No window
// wants moves here, so the true results come from a window having supplied the cursor; outside
// them all the arrow is shown and the result is false.
TEST_F(FrameMouseTest, AMoveShowsTheCursorOfTheDeepestWindowWithOne) {
    p->setCursorOverride(UI::Cursor(UI::Cursor::Hand), false);
    b->setCursorOverride(UI::Cursor(UI::Cursor::IBeam), false);
    platform->cursorsShown.clear();
    EXPECT_TRUE(mouse(kMove, 40, 40));
    EXPECT_TRUE(mouse(kMove, 15, 15));
    EXPECT_FALSE(mouse(kMove, 150, 90));
    ASSERT_EQ(platform->cursorsShown.size(), 3u);
    EXPECT_EQ(platform->cursorsShown[0].shape(), UI::Cursor::IBeam);
    EXPECT_EQ(platform->cursorsShown[1].shape(), UI::Cursor::Hand);
    EXPECT_EQ(platform->cursorsShown[2].shape(), UI::Cursor::Arrow);
    EXPECT_EQ(frame().cursorWindowAt(UI::Point{40, 40}), checked_value<UI::Window*>(b));
}

TEST_F(FrameMouseTest, TheFocusIndicatorLiesOnTopAndNeverTakesTheMouse) {
    // The creator is set before the second host is made because the fixture's own frame already
    // exists and would not use it.
    canvas->widgetCreators().focusIndicator = [this](UI::Frame& f, UI::Window* parent) {
        auto* indicator = new UI::FocusIndicator(f, parent);
        indicator->setWantsMouseMoves(true);
        return indicator;
    };
    UITest::FakeHostWindow second(*canvas, "Second");
    second.open();
    UI::Frame& f = *second.frame();
    ASSERT_NE(f.focusIndicator(), nullptr);
    EXPECT_FALSE(f.focusIndicator()->isVisible());
    auto* window = new RecordingWindow(f, nullptr, "W", log);
    window->setGeometry(0, 0, 50, 50);
    // The list runs from bottom to top. W is added after the indicator, yet the indicator stays
    // last.
    EXPECT_EQ(f.topLevelWindows().back(), f.focusIndicator());

    f.focusIndicator()->show();
    // The indicator now covers exactly the same area as W and is visible, so it is passed over for
    // what it is and not for its place or state.
    f.focusIndicator()->setGeometry(0, 0, 50, 50);
    EXPECT_FALSE(f.handleMouseEvent(kLeftDown, UI::Point{10, 10}, 0, 0));
    EXPECT_THAT(log, ElementsAre("W leftDown 10,10 flags 0"));
    delete window;
}

// A drag that only announces format names. Its read methods all fail, which is enough because the
// frame picks a target by name alone.
class OfferedDrag : public UI::Native::DragInfo {
public:
    explicit OfferedDrag(std::set<String> offered)
        : m_offered(std::move(offered)) {}
    std::uint32_t allowedEffects() const override { return 1; }
    std::set<String> formatNames() const override { return m_offered; }
    bool readText(const String&, String&) const override { return false; }
    bool readDataInto(const String&, void*, std::uint64_t) const override { return false; }
    bool readData(const String&, std::vector<std::uint8_t>&) const override { return false; }
    std::uint64_t dataSize(const String&) const override { return 0; }

private:
    std::set<String> m_offered;
};

TEST_F(FrameMouseTest, DragsGoOnlyToWindowsSharingAFormat) {
    OfferedDrag text({"text/plain"});
    std::int32_t effect = -1;
    // No window accepts anything yet, so the drag is refused and the caller's effect value stays
    // untouched.
    EXPECT_FALSE(frame().dragEnter(UI::Point{40, 40}, text, effect));
    EXPECT_EQ(effect, -1);
    EXPECT_TRUE(host->dropFormats.empty());

    a->setAcceptedDropFormats({"text/plain", "image/png"});
    // The host is kept informed of the formats that windows accept, as soon as a window changes
    // its set.
    EXPECT_EQ(host->dropFormats, (std::set<String>{"image/png", "text/plain"}));
    EXPECT_TRUE(frame().dragEnter(UI::Point{15, 15}, text, effect));
    EXPECT_EQ(effect, 1);
    // B lies over A here but takes nothing: A is the target.
    EXPECT_TRUE(frame().dragOver(UI::Point{40, 40}, text, effect));
    // (60, 60) is inside B and P but outside A, so no window there shares a format with the drag.
    EXPECT_FALSE(frame().dragOver(UI::Point{60, 60}, text, effect));
    EXPECT_FALSE(frame().dragLeave());

    // Deleting the only accepting window must withdraw its formats from the host as well.
    delete a;
    a = nullptr;
    EXPECT_TRUE(host->dropFormats.empty());
}

} // namespace
