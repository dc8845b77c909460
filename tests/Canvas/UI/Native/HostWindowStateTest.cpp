/*
 * Drives a NativeHostWindow from two sides: calls on the window are checked against what
 * FakeWindowSystem records, and states or events put into the fake are checked against what the
 * window then reports. The fixture holds the fake and one current window, which open() replaces,
 * so a test can go through several. The fake keeps its records between calls, so tests clear them
 * before a step that must ask for nothing. Rect takes left, right, top and bottom with inclusive
 * edges, while the fake uses x, y, width and height: Rect(10, 409, 20, 319) is 400 x 300 at (10,
 * 20).
 */
#include "Canvas/UI/CanvasFixture.h"

#include "support/FakeWindowSystem.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/Native/menus/NativeMenu.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"
#include "platform/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// The host window's operations on its native window, against a window
// system without a display: what it asks of the system (states, stacking,
// size limits), what it reads back (activation, places, the display's scale
// and refresh rate), and what activation does to the frame.
namespace host_window_state {

using UI::Rect;
using WindowId = Platform::WindowId;

// Another program's top-level window at (300, 200), and a panel of it at
// (40, 30) inside.
constexpr WindowId kHostTop = 0x70;
constexpr WindowId kHostPanel = 0x71;

// The flag at index 2 is the one setResizable(false, ...) turns to 0 further down; this style sets
// it and kPopup does not.
const UI::Native::WindowStyleFlags kResizable{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const UI::Native::WindowStyleFlags kPopup{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class HostWindowState : public UITest::CanvasFixture {
protected:
    HostWindowState() {
        system->addForeignWindow(kHostTop, 0, {300, 200, 800, 600});
        // The place is relative to the parent, so on the screen the panel starts at (300 + 40, 200
        // + 30) = (340, 230).
        system->addForeignWindow(kHostPanel, kHostTop, {40, 30, 500, 400});
    }
    // Closes the host window while the fake system and the base fixture's canvas, both handed to
    // its constructor, still exist.
    ~HostWindowState() override { window.reset(); }

    // A host window at `rect` inside parent (0: a top-level one).
    void open(WindowId parent, const Rect& rect, bool maximized,
              const UI::Native::WindowStyleFlags& style = kResizable) {
        // The assignment destroys the window of an earlier open() before create() runs. From then
        // on native() and id() speak of the new window, so a handle read earlier must not be
        // compared with them.
        window = std::make_unique<UI::Native::NativeHostWindow>(*canvas, "State", nullptr, nullptr, system);
        window->create(0, static_cast<UI::Native::WindowHandle>(parent), "State", rect, maximized, true,
                       style, false);
        // A fatal failure returns from open() and not from the test that called it.
        ASSERT_NE(window->nativeWindow(), 0u);
    }
    WindowId native() const { return static_cast<WindowId>(window->nativeWindow()); }
    std::string id() const {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(native()));
        return text;
    }
    // Sends an event for the current window through the fake system. Positions and sizes are in
    // display pixels, and arguments an event type has no use for stay 0.
    void deliver(Platform::WindowEvent::Type type, int x = 0, int y = 0, int width = 0, int height = 0,
                 int button = 0) {
        Platform::WindowEvent event;
        event.type = type;
        event.window = native();
        event.x = x;
        event.y = y;
        event.width = width;
        event.height = height;
        event.button = button;
        // Raised before use, so the events of a test carry strictly increasing times, the first
        // one 1001.
        event.timeMs = ++eventTime;
        system->deliver(event);
    }

    std::shared_ptr<TestSupport::FakeWindowSystem> system = std::make_shared<TestSupport::FakeWindowSystem>();
    std::unique_ptr<UI::Native::NativeHostWindow> window;
    std::uint64_t eventTime = 1000;
};

// ---- Maximized, minimized, restored ----

// The display's server went: the native window went with it, as if
// destroyed, and the host window's next one is made through the thread's
// connection of then, at that display's scale. The window system belongs to
// the thread that first asks for it: the body runs on a thread of its own.
TEST(HostWindowConnection, AfterALostConnectionTheNextWindowIsMadeThroughTheThreadsNewOne) {
    // The window is given `lost` through its constructor; `next` can reach it only through the
    // maker, when the thread asks for a window system again.
    const auto lost = std::make_shared<TestSupport::FakeWindowSystem>();
    const auto next = std::make_shared<TestSupport::FakeWindowSystem>();
    next->scale = 2.0f;
    // The maker is set on this thread and seen by the one started below. It would also outlast the
    // test, so it is taken back after the join.
    Platform::WindowSystem::setMaker([next] { return next; });
    std::thread thread([&] {
        UI::Canvas canvas("Lost", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
        UI::Native::NativeHostWindow window(canvas, "Tool", nullptr, nullptr, lost);
        window.create(0, 0, "Tool", Rect(10, 209, 20, 119), false, true, kResizable, false);
        // A failed assertion leaves the lambda alone, so the join and the maker's reset still run.
        ASSERT_TRUE(lost->exists(window.nativeWindow()));
        EXPECT_FALSE(window.connectionLost());

        lost->loseConnection();
        EXPECT_EQ(window.nativeWindow(), 0u) << "the native window went with the connection";
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.connectionLost());

        // The same host window object is created a second time. No window system is passed here,
        // so finding the native window in `next` shows that the host window let go of `lost` by
        // itself.
        window.create(0, 0, "Tool", Rect(10, 209, 20, 119), false, true, kResizable, false);
        EXPECT_TRUE(next->exists(window.nativeWindow()));
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.connectionLost());
        EXPECT_EQ(window.scaleFactor(), 2.0f);
        EXPECT_EQ(next->geometry(window.nativeWindow())->width, 400) << "200 frame pixels at scale 2";
    });
    thread.join();
    Platform::WindowSystem::setMaker(nullptr);
}

TEST_F(HostWindowState, AWindowOpenedMaximizedAsksTheSystemForItBeforeItShows) {
    // The state is passed to create() and setMaximized() is not called, so the recorded request
    // can only come from the creation.
    open(0, Rect(10, 409, 20, 319), true);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(system->maximized[native()], true);
}

TEST_F(HostWindowState, MaximizedIsAskedForOnlyWhenItChangesAndOnlyForTopLevelFramedWindows) {
    open(0, Rect(10, 409, 20, 319), false);
    // count() looks without inserting. Reading through operator[] would leave an entry behind and
    // make an untouched record look like a request.
    EXPECT_EQ(system->maximized.count(native()), 0u) << "a window opened normal asks nothing";
    window->setMaximized(true);
    EXPECT_EQ(system->maximized[native()], true);
    // With the record emptied, a second request for the same state would show up as a new entry.
    system->maximized.clear();
    window->setMaximized(true);
    EXPECT_TRUE(system->maximized.empty()) << "unchanged";
    window->setMaximized(false);
    EXPECT_EQ(system->maximized[native()], false);
    EXPECT_FALSE(window->isMaximized());

    // A window inside another one and a popup keep the state to themselves: isMaximized() turns
    // true while nothing is asked of the system.
    for (const auto& [name, parent, style] : {std::tuple{"inside a host's window", kHostPanel, kResizable},
                                              std::tuple{"a popup", WindowId{0}, kPopup}}) {
        SCOPED_TRACE(name);
        open(parent, Rect(10, 109, 20, 119), false, style);
        system->maximized.clear();
        window->setMaximized(true);
        EXPECT_TRUE(window->isMaximized());
        EXPECT_TRUE(system->maximized.empty());
    }
}

TEST_F(HostWindowState, RestoreBringsTheWindowBackInTheMaximizedStateItHad) {
    open(0, Rect(10, 409, 20, 319), true);
    window->minimize();
    // Drops the entry made at opening, so the true read below has to come from restore(), which
    // asks for the maximized state again.
    system->maximized.clear();
    window->restore();
    EXPECT_EQ(system->maximized[native()], true);
    // Maximizing is recorded in its own map and not in this list, so the list holds just the two
    // calls, in their order.
    EXPECT_EQ(system->requests, (std::vector<std::string>{"minimize " + id(), "restore " + id()}));

    window->setMaximized(false);
    system->requests.clear();
    window->restore();
    EXPECT_EQ(system->maximized[native()], false) << "restore leaves the maximized state";
    EXPECT_EQ(system->requests, std::vector<std::string>{"restore " + id()});
}

// A window manager maximizes, minimizes and restores the window behind the
// toolkit's back (its title bar's buttons): the host window follows the
// state it reads at each change and keeps the normal placement apart, the
// one saved as the window's geometry.
TEST_F(HostWindowState, TheWindowManagersStateIsFollowedAndTheNormalPlacementKept) {
    using Type = Platform::WindowEvent::Type;
    open(0, Rect(10, 409, 20, 319), false);
    // One report from the window manager and what the host window answers after it. The steps
    // share one window and build on each other, so their order matters.
    struct Step {
        const char* what;
        // Maximized, then minimized. The event carries neither; the host window reads both from
        // the window system when the event arrives, which is why the loop sets them before
        // delivering.
        Platform::ManagedState state;
        // A configure event's place, none for a state change alone.
        std::optional<Platform::ScreenRect> configure;
        bool maximized;
        Rect windowRect;
        Rect normal;
    };
    const Rect normal(10, 409, 20, 319);
    // The maximized place in inclusive edges: 749 rows from y = 19 end at 19 + 749 - 1 = 767.
    const Rect full(0, 1023, 19, 767);
    // State and place arrive separately, so windowRect changes one step after the maximized flag.
    // A place reported while minimized is ignored, or -32000 would become the window's position.
    // After "restored" the window still has the full rectangle without being maximized, and that
    // rectangle must not be taken for the normal placement. Only "moved", a new place in the
    // normal state, changes both rectangles.
    const Step steps[] = {
        {"managed", {false, false}, Platform::ScreenRect{10, 20, 400, 300}, false, normal, normal},
        {"maximized", {true, false}, std::nullopt, true, normal, normal},
        {"made to fill the screen",
         {true, false},
         Platform::ScreenRect{0, 19, 1024, 749},
         true,
         full,
         normal},
        {"minimized", {true, true}, std::nullopt, true, full, normal},
        {"moved off the screen while minimized",
         {true, true},
         Platform::ScreenRect{-32000, -32000, 160, 20},
         true,
         full,
         normal},
        {"restored", {false, false}, std::nullopt, false, full, normal},
        {"back at its place", {false, false}, Platform::ScreenRect{10, 20, 400, 300}, false, normal, normal},
        {"moved",
         {false, false},
         Platform::ScreenRect{30, 40, 400, 300},
         false,
         Rect(30, 429, 40, 339),
         Rect(30, 429, 40, 339)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        system->managedStates[native()] = step.state;
        if (step.configure)
            deliver(Type::Configure, step.configure->x, step.configure->y, step.configure->width,
                    step.configure->height);
        else
            deliver(Type::StateChanged);
        EXPECT_EQ(window->isMaximized(), step.maximized);
        EXPECT_EQ(window->windowRect(), step.windowRect);
        EXPECT_EQ(window->restoredWindowRect(), step.normal);
    }

    // Without a window manager the window's own state stands.
    system->managedStates.clear();
    // With no managed state to read, a configure event must not be taken as news that the window
    // is no longer maximized.
    window->setMaximized(true);
    deliver(Type::Configure, 50, 60, 400, 300);
    EXPECT_TRUE(window->isMaximized());
}

TEST_F(HostWindowState, SendToBackLowersTheWindowAfterShowingItWhenAsked) {
    open(0, Rect(10, 409, 20, 319), false);
    // Hidden first so that the first argument makes a difference: false lowers the window and
    // leaves it hidden, true shows it as well. Either way one lowering is asked for.
    window->hide();
    window->sendToBack(false, false);
    EXPECT_FALSE(window->isVisible());
    window->sendToBack(true, false);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(system->requests, (std::vector<std::string>{"lower " + id(), "lower " + id()}));
}

// ---- Resizable ----

TEST_F(HostWindowState, AWindowMadeFixedIsHeldAtItsSizeAndResizableAgainGetsTheOwnersLimits) {
    open(0, Rect(10, 409, 20, 319), false);
    window->setMinimumClientSize(checked_value<int>(200), checked_value<int>(100));
    using Limits = std::array<std::int32_t, 4>;
    // The order is least width, least height, greatest width, greatest height, with -1 for a limit
    // nobody set.
    EXPECT_EQ(system->sizeLimits[native()], (Limits{200, 100, -1, -1}));
    window->setResizable(false, false);
    // Equal least and greatest sizes hold the window at its current 400 x 300. The owner's minimum
    // of 200 x 100 is kept aside, and the last step expects it back.
    EXPECT_EQ(system->sizeLimits[native()], (Limits{400, 300, 400, 300}));
    EXPECT_EQ(window->styleFlags()[2], 0);
    // Emptied so that the unforced repeat can be seen to send nothing, while the forced one sends
    // the same limits again.
    system->sizeLimits.clear();
    window->setResizable(false, false);
    EXPECT_TRUE(system->sizeLimits.empty()) << "unchanged and not forced";
    window->setResizable(false, true);
    EXPECT_EQ(system->sizeLimits[native()], (Limits{400, 300, 400, 300})) << "forced";
    window->setResizable(true, false);
    EXPECT_EQ(system->sizeLimits[native()], (Limits{200, 100, -1, -1}));
}

// ---- Activation, places, the display ----

TEST_F(HostWindowState, ActiveIsTheActiveWindowOrOneThatHoldsIt) {
    // Two levels hold the window: kHostTop holds kHostPanel, which holds it. Focus on either of
    // them counts as well as its own.
    open(kHostPanel, Rect(10, 109, 20, 119), false);
    const struct {
        const char* name;
        WindowId active;
        bool expected;
    } cases[] = {
        {"this window", native(), true},
        {"the host's panel that holds it", kHostPanel, true},
        {"the host's top-level window", kHostTop, true},
        {"another window", 0x99, false},
        {"none", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system->setFocus(c.active);
        EXPECT_EQ(window->isActive(), c.expected);
    }
}

TEST_F(HostWindowState, OuterRectangleAndTopLevelOriginComeFromTheWindowsThatHoldIt) {
    // Never created, so it has no native window to measure and must still answer: an empty
    // rectangle and the point (0, 0).
    UI::Native::NativeHostWindow closed(*canvas, "Closed", nullptr, nullptr, system);
    EXPECT_TRUE(closed.outerWindowRect().isEmpty());
    EXPECT_EQ(closed.topLevelClientOrigin(), (UI::Point{0, 0}));

    // Inside the panel: the panel is the outermost window below the host's
    // top-level one.
    open(kHostPanel, Rect(10, 109, 20, 119), false);
    // The panel's screen place in inclusive edges: 500 x 400 at (340, 230) ends at 340 + 500 - 1 =
    // 839 and 230 + 400 - 1 = 629.
    EXPECT_EQ(window->outerWindowRect(), Rect(340, 839, 230, 629));
    EXPECT_EQ(window->topLevelClientOrigin(), (UI::Point{300, 200}));

    open(0, Rect(10, 409, 20, 319), false);
    EXPECT_EQ(window->outerWindowRect(), Rect(10, 409, 20, 319));
    EXPECT_EQ(window->topLevelClientOrigin(), (UI::Point{10, 20}));

    // A window manager's frame belongs to a top-level window's outer
    // rectangle; the client origin stays the window's own.
    system->frames[native()] = {1, 2, 20, 5};
    EXPECT_EQ(window->outerWindowRect(), Rect(9, 411, 0, 324));
    EXPECT_EQ(window->topLevelClientOrigin(), (UI::Point{10, 20}));
}

TEST_F(HostWindowState, TheRefreshRateIsTheDisplaysWhenItKnowsOne) {
    open(0, Rect(10, 409, 20, 319), false);
    EXPECT_FALSE(window->refreshRate().valid);
    // Set after the window was opened: the rate is looked up when asked for and not remembered
    // from the creation.
    system->rate = 60;
    ASSERT_TRUE(window->refreshRate().valid);
    EXPECT_EQ(window->refreshRate().value, 60u);
}

// ---- The display's scale ----

// On a display of scale 2 the native window is twice the frame's size, and
// what the display reports in its pixels reaches the frame halved.
TEST_F(HostWindowState, OnADoubleDensityDisplayTheWindowIsTwiceTheFramesSize) {
    // Set before open(), because the native window is already made at the scaled size: 470 x 223
    // frame pixels become 940 x 446.
    system->scale = 2.0f;
    open(0, Rect(10, 479, 20, 242), false);
    EXPECT_EQ(window->scaleFactor(), 2.0f);
    const auto place = system->geometry(native());
    ASSERT_TRUE(place);
    EXPECT_EQ(place->width, 940);
    EXPECT_EQ(place->height, 446);
    EXPECT_EQ(window->frame()->size(), (UI::Size{470, 223}));

    // The window system confirms the size it made: nothing changes.
    deliver(Platform::WindowEvent::Configure, 10, 20, 940, 446);
    // Only the size is converted. 940 x 446 is halved to 470 x 223, while the origin (10, 20)
    // stays in display pixels.
    EXPECT_EQ(window->windowRect(), Rect(10, 479, 20, 242));
    // The user makes it 1000 x 500 pixels.
    deliver(Platform::WindowEvent::Configure, 10, 20, 1000, 500);
    EXPECT_EQ(window->frame()->size(), (UI::Size{500, 250}));

    window->setWindowRect(Rect(10, 109, 20, 69));
    EXPECT_EQ(system->geometry(native())->width, 200);
    EXPECT_EQ(system->geometry(native())->height, 100);

    auto* target = new UITest::RecordingWindow(*window->frame(), nullptr, "Target", log);
    target->setGeometry(0, 0, 100, 50);
    target->handles = {"leftDown"};
    // An odd position does not halve evenly: 101 / 2 = 50.5 and 51 / 2 = 25.5 reach the target as
    // 50,25, with the fraction dropped.
    deliver(Platform::WindowEvent::ButtonDown, 101, 51, 0, 0, 1);
    ASSERT_FALSE(log.empty());
    // The rest of the entry, from " flags" on, is cut off, so the comparison covers the receiver,
    // the event and the position.
    EXPECT_EQ(log.front().substr(0, log.front().find(" flags")), "Target leftDown 50,25");
}

// A tool window of 850 x 600 frame pixels is 1700 x 1200 on a display of
// scale 2: on a 1600 x 1000 work area it opens at the area's size, whether
// made with or without the saved geometry.
TEST_F(HostWindowState, OnADoubleDensityDisplayAWindowFitsTheWorkAreaAtItsSizeThere) {
    system->scale = 2.0f;
    platform->workArea = Rect(0, 1599, 0, 999);
    // Starts at (100, 100), where a window as large as the work area would reach past its right
    // and bottom edges. It is therefore moved to (0, 0) as well as shrunk.
    const Rect wanted(100, 949, 100, 699);
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "with the saved geometry" : "without");
        window = std::make_unique<UI::Native::NativeHostWindow>(
            *canvas, "Panel", nullptr, std::make_shared<Util::ConfigFile>("SOFTWARE/Quorlan"), system);
        if (saved)
            window->createWithSavedGeometry(0, 0, "Panel", wanted, false, true, kResizable, false, true);
        else
            window->create(0, 0, "Panel", wanted, false, true, kResizable, true);
        ASSERT_NE(window->nativeWindow(), 0u);
        const auto place = system->geometry(native());
        ASSERT_TRUE(place);
        EXPECT_EQ(place->x, 0);
        EXPECT_EQ(place->y, 0);
        EXPECT_EQ(place->width, 1600);
        EXPECT_EQ(place->height, 1000);
        EXPECT_EQ(window->frame()->size(), (UI::Size{800, 500}));
        // Closes this round's window before the next one is built, so the two never exist side by
        // side.
        window.reset();
    }
}

TEST_F(HostWindowState, AScaleTheToolkitCannotDrawAtCountsAsOne) {
    // NaN needs its own case: every ordered comparison with it is false, so a test for "too small
    // or too large" alone would let it through.
    for (const float scale : {0.0f, -2.0f, 100.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(scale);
        system->scale = scale;
        open(0, Rect(10, 409, 20, 319), false);
        EXPECT_EQ(window->scaleFactor(), 1.0f);
        EXPECT_EQ(system->geometry(native())->width, 400);
    }
}

// ---- Activation draws the whole frame again ----

TEST_F(HostWindowState, ActivationAndDeactivationInvalidateTheWholeFrame) {
    open(0, Rect(10, 409, 20, 319), false);
    int activations = 0;
    int deactivations = 0;
    // Declared after the counters, so it is destroyed before them; the connections are tied to it
    // because the slots write to these locals.
    const Trackable lifetime;
    window->activated.connect([&] { ++activations; }, lifetime.trackableInternals());
    window->deactivated.connect([&] { ++deactivations; }, lifetime.trackableInternals());
    UI::Frame& shown = *window->frame();
    // Activation and deactivation alternate, so each case changes the state the previous one left.
    // Each arrives by two routes, as an event of the window system and as a WM_ACTIVATE message
    // whose first parameter is 1 or 0.
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"focus gained",
         [&] {
             deliver(Platform::WindowEvent::FocusGained);
         }},
        {"focus lost",
         [&] {
             deliver(Platform::WindowEvent::FocusLost);
         }},
        {"activate message",
         [&] {
             window->deliver({UI::Native::Msg::WM_ACTIVATE, 1, 0, Rect(), 0});
         }},
        {"deactivate message",
         [&] {
             window->deliver({UI::Native::Msg::WM_ACTIVATE, 0, 0, Rect(), 0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.setPaintingEnabled(true);
        // Painting empties the dirty list, so the full rectangle found after act() was added by
        // act() itself.
        shown.paint(true);
        ASSERT_TRUE(shown.dirtyRects().empty());
        c.act();
        EXPECT_EQ(shown.dirtyRects(), std::vector<Rect>{shown.rect()});
    }
    // Two of the four cases activate and two deactivate, and each is signalled exactly once.
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(deactivations, 2);
}

// ---- Platform services ----

TEST_F(HostWindowState, SendMessageRunsTheWindowProcedureBeforeItReturnsItsAnswer) {
    open(0, Rect(10, 409, 20, 319), false);
    const std::uint32_t id = Platform::registerMessage("HostWindowStateTest_Query");
    std::vector<std::string> order;
    // The answer combines both parameters, 40 + 2 = 42, which shows that both arrived and that the
    // handler's result travels back to the sender.
    window->setMessageHandler(
        [&](std::uintptr_t wParam, std::intptr_t lParam) {
            order.push_back("handled");
            return static_cast<std::intptr_t>(wParam) + lParam;
        },
        {id});
    UI::Native::NativePlatformSupport support;
    EXPECT_EQ(support.sendMessage(window->nativeWindow(), id, 40, 2), 42);
    order.push_back("returned");
    EXPECT_EQ(order, (std::vector<std::string>{"handled", "returned"}));
    // The window belongs to another program, so the answer is 0 and the handler is not run; the
    // list keeps its two entries.
    EXPECT_EQ(support.sendMessage(static_cast<UI::Native::WindowHandle>(kHostTop), id, 40, 2), 0)
        << "not a window of this thread's";
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(HostWindowState, APopupWindowTheServicesAreToldOfIsDismissedByAPressOutsideIt) {
    const struct {
        const char* name;
        bool told;
        int dismissals;
    } cases[] = {{"told", true, 1}, {"not told", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round opens a new popup, so the second does not inherit what the services were told
        // about the first.
        open(0, Rect(10, 109, 20, 69), false, kPopup);
        if (c.told)
            UI::Native::NativePlatformSupport().popupWindowCreated(*window);
        int dismissals = 0;
        const Trackable lifetime;
        window->popupDismissed.connect([&] { ++dismissals; }, lifetime.trackableInternals());
        // The popup is 100 x 50, so a press at (300, 300) lies outside it although the event is
        // addressed to the popup itself.
        deliver(Platform::WindowEvent::ButtonDown, 300, 300, 0, 0, 1);
        EXPECT_EQ(dismissals, c.dismissals);
    }
}

TEST(NativePlatformServices, TheEmptyRectangleAndANewMenuBar) {
    UI::Native::NativePlatformSupport support;
    // Edges are inclusive, so a width of zero needs right = left - 1. Rect(0, 0, 0, 0) would be
    // one pixel.
    EXPECT_EQ(support.emptyRect(), Rect(0, -1, 0, -1));
    EXPECT_TRUE(support.emptyRect().isEmpty());
    const std::shared_ptr<UI::Native::Menu> menu = support.createMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(dynamic_cast<UI::Native::NativeMenu*>(menu.get()), nullptr);
    // A new menu belongs to no window yet.
    EXPECT_EQ(menu->hostWindow(), nullptr);
}

} // namespace host_window_state
