#include "../x11/LongMessageBoxCheck.h"
#include "../x11/XDisplayFixture.h"

#include "support/XWindows.h"

#include "Canvas/UI/Widgets/FixedMetricsFontEngine.h"

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"
#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The host windows on a display where a window manager (openbox) runs, as
// every user's do: scripts/test.sh starts it beside the bare display and
// names it in KV_WM_DISPLAY; the cases that another manager's ways decide
// run there too (fluxbox in KV_WM_DISPLAY_FLUXBOX, metacity in
// KV_WM_DISPLAY_METACITY). The manager is driven from outside as a user's
// title bar drives it (wmctrl) and its answers are awaited as events reach
// the windows; what the screen shows is read with xwininfo and xprop.

namespace {

using TestSupport::runProgram;
using UI::Native::NativeHostWindow;
using UI::Native::WindowStyleFlags;

constexpr WindowStyleFlags kResizable{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr WindowStyleFlags kTool{0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr WindowStyleFlags kFixedTool{0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0};
// A message box's: a dialog (flag 7) of fixed size.
constexpr WindowStyleFlags kDialog{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

// What xwininfo says of a window: its top-left pixel on the screen and its
// size.
struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& place) {
    return out << place.width << "x" << place.height << " at (" << place.x << ", " << place.y << ")";
}

std::optional<Place> placeOf(Platform::WindowId window) {
    const TestSupport::ProgramRun info = runProgram({"xwininfo", "-id", std::to_string(window)});
    if (info.status != 0)
        return std::nullopt;
    Place place;
    int found = 0;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        const auto read = [&](const char* label, int& into) {
            const std::size_t at = line.find(label);
            if (at != std::string::npos) {
                into = std::atoi(line.c_str() + at + std::string(label).size());
                ++found;
            }
        };
        read("Absolute upper-left X:", place.x);
        read("Absolute upper-left Y:", place.y);
        read("Width:", place.width);
        read("Height:", place.height);
    }
    return found == 4 ? std::optional<Place>(place) : std::nullopt;
}

// Awaits the window at the place, pumping with `pumpUntil`: a manager may
// still move its frame after what a case waits for (openbox animates a
// restore from minimized; fluxbox moves a new frame once more as it puts its
// border on). Fails saying where the window is.
::testing::AssertionResult awaitPlace(const std::function<bool(const std::function<bool()>&)>& pumpUntil,
                                      Platform::WindowId window, const std::optional<Place>& expected) {
    std::optional<Place> last;
    if (pumpUntil([&] {
            last = placeOf(window);
            return last == expected;
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window is at " << ::testing::PrintToString(last) << ", not "
                                         << ::testing::PrintToString(expected);
}

// Framed, shown, and the host window knows the place the manager gave.
// Framed is in the manager's frame: fluxbox leaves a window it let go its
// WM_STATE and frame extents, which alone would take a window shown again
// for managed before the manager has framed it.
bool isManaged(Platform::WindowSystem& system, const NativeHostWindow& window) {
    const Platform::WindowId id = window.nativeWindow();
    const auto state = system.managedState(id);
    const auto place = system.screenRect(id);
    return system.parentOf(id) != 0 && system.frameExtents(id) && state && !state->minimized && place &&
           window.windowRect().left == place->x && window.windowRect().top == place->y &&
           window.windowRect().width() == place->width && window.windowRect().height() == place->height;
}

// The atom names of a window's (or the root's) property, as xprop prints
// them.
std::string propertyText(const std::string& window, const char* property) {
    std::vector<std::string> arguments{"xprop"};
    if (window.empty())
        arguments.push_back("-root");
    else
        arguments.insert(arguments.end(), {"-id", window});
    arguments.push_back(property);
    return runProgram(arguments).output;
}

class HostWindowUnderWindowManager : public XTest::XDisplayFixture {
protected:
    void SetUp() override {
        const char* display = std::getenv("KV_WM_DISPLAY");
        if (!display || !*display) {
            if (std::getenv("KV_REQUIRE_X"))
                FAIL() << "KV_REQUIRE_X is set but KV_WM_DISPLAY is not";
            GTEST_SKIP() << "no display with a window manager (scripts/test.sh starts one)";
        }
        // Every test of this program is on that display; the tools started
        // from here see it too.
        ::setenv("DISPLAY", display, 1);
        XDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(propertyText("", "_NET_SUPPORTING_WM_CHECK").find("window id"), std::string::npos)
            << "no window manager runs on " << display;
    }

    // A host window opened as the parameter panel, the design aid and the
    // other tool windows open: at its saved geometry, shown, and awaited
    // until the window manager has framed it and shows it where it says.
    std::unique_ptr<NativeHostWindow> open(const String& name, const UI::Rect& defaultRect,
                                           const WindowStyleFlags& style, bool fixedSize = false,
                                           UI::Native::WindowHandle owner = 0) {
        auto window = std::make_unique<NativeHostWindow>(*canvas, name, nullptr, settings, system);
        window->createWithSavedGeometry(owner, 0, name, defaultRect, false, true, style, fixedSize, true);
        EXPECT_NE(window->nativeWindow(), 0u);
        EXPECT_TRUE(pumpUntil([&] { return managed(*window); }))
            << name.toStdString() << " was not framed and shown by the window manager";
        return window;
    }

    bool managed(NativeHostWindow& window) { return isManaged(*system, window); }

    ::testing::AssertionResult reaches(const NativeHostWindow& window, const std::optional<Place>& place) {
        return awaitPlace([this](const std::function<bool()>& done) { return pumpUntil(done); },
                          window.nativeWindow(), place);
    }

    // Asks the window manager, as its title bar or a pager would.
    static void manage(const NativeHostWindow& window, std::vector<std::string> request) {
        std::vector<std::string> arguments{"wmctrl", "-i", "-r", idText(window.nativeWindow())};
        arguments.insert(arguments.end(), request.begin(), request.end());
        const TestSupport::ProgramRun run = runProgram(arguments);
        ASSERT_EQ(run.status, 0) << run.errors;
    }

    // The window manager's state, and the place that goes with it, have
    // reached the host window: the state comes first, the new size after.
    bool waitForState(NativeHostWindow& window, bool maximized) {
        const Platform::ScreenRect area = system->workArea();
        return pumpUntil([&] {
            if (window.isMaximized() != maximized || !managed(window))
                return false;
            const auto frame = system->frameExtents(window.nativeWindow());
            return frame &&
                   (window.windowRect().width() + frame->left + frame->right == area.width) == maximized;
        });
    }

    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/Window Manager Tests"));
};

// The window's own top-left pixel is what is saved and what is asked for:
// the frame goes around it at the same place each time, however wide the
// title bar and borders are.
TEST_F(HostWindowUnderWindowManager, AWindowMovedByTheWindowManagerReopensWhereItWasLeft) {
    auto owner = open(String("Owner"), UI::Rect(0, 199, 0, 99), kResizable);
    struct Case {
        const char* name;
        WindowStyleFlags style;
        bool fixedSize;
    };
    const Case cases[] = {
        {"Param Panel", kResizable, false},
        {"Palette Editor", kTool, false},
        {"Design Aid", kFixedTool, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UI::Rect defaultRect(100, 459, 100, 339);
        auto window = open(String(c.name), defaultRect, c.style, c.fixedSize, owner->nativeWindow());
        manage(*window, {"-e", "0,300,200,-1,-1"});
        ASSERT_TRUE(pumpUntil([&] { return window->windowRect().left != 100 && managed(*window); }))
            << "the window manager did not move the window";
        const std::optional<Place> left = placeOf(window->nativeWindow());
        ASSERT_TRUE(left);
        for (int reopen = 1; reopen <= 3; ++reopen) {
            SCOPED_TRACE(reopen);
            window->destroyNativeWindow();
            window = open(String(c.name), defaultRect, c.style, c.fixedSize, owner->nativeWindow());
            EXPECT_TRUE(reaches(*window, left));
        }
    }
}

// Maximized with the title bar's button, the window saves its normal
// placement and the state; it opens maximized again, and restoring it gives
// the normal placement back.
TEST_F(HostWindowUnderWindowManager, AWindowMaximizedByTheWindowManagerReopensMaximizedAndRestores) {
    const String name("Param Panel");
    const UI::Rect normal(100, 499, 100, 399);
    auto window = open(name, normal, kResizable);
    const std::optional<Place> normalPlace = placeOf(window->nativeWindow());
    ASSERT_TRUE(normalPlace);
    manage(*window, {"-b", "add,maximized_vert,maximized_horz"});
    ASSERT_TRUE(waitForState(*window, true)) << "the window did not follow the window manager's maximize";
    EXPECT_GT(window->windowRect().width(), normal.width());
    EXPECT_EQ(window->restoredWindowRect(), normal);
    window->destroyNativeWindow();
    EXPECT_EQ(settings->getString(String("HostWindowGeometry/Param Panel.Geometry"), String()),
              String("[(100,100)-(499,399) 400x300]"));
    EXPECT_TRUE(settings->getBool(String("HostWindowGeometry/Param Panel.Maximized"), false));

    window = open(name, UI::Rect(0, 99, 0, 99), kResizable);
    ASSERT_TRUE(waitForState(*window, true)) << "the window did not open maximized";
    EXPECT_NE(
        propertyText(idText(window->nativeWindow()), "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_VERT"),
        std::string::npos);
    // Maximized inside the work area, frame and all.
    const Platform::ScreenRect area = system->workArea();
    const UI::Rect outer = window->outerWindowRect();
    EXPECT_GE(outer.left, area.x);
    EXPECT_GE(outer.top, area.y);
    EXPECT_LE(outer.right, area.x + area.width - 1);
    EXPECT_LE(outer.bottom, area.y + area.height - 1);

    manage(*window, {"-b", "remove,maximized_vert,maximized_horz"});
    ASSERT_TRUE(pumpUntil([&] {
        return !window->isMaximized() && window->windowRect() == normal && managed(*window);
    })) << "the window did not restore to its normal placement";
    EXPECT_TRUE(reaches(*window, normalPlace));
}

// The frame is part of a top-level window's outer rectangle; the client
// origin is the window's own top-left pixel.
TEST_F(HostWindowUnderWindowManager, TheOuterRectangleHoldsTheFrameAndTheClientOriginIsInsideIt) {
    auto window = open(String("Framed"), UI::Rect(200, 519, 150, 389), kResizable);
    const std::string extents = propertyText(idText(window->nativeWindow()), "_NET_FRAME_EXTENTS");
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right,
                          &top, &bottom),
              4)
        << extents;
    ASSERT_GT(top, 0) << "the window manager drew no title bar";
    const std::optional<Place> client = placeOf(window->nativeWindow());
    ASSERT_TRUE(client);
    EXPECT_EQ(window->outerWindowRect(), UI::Rect(client->x - left, client->x + client->width + right - 1,
                                                  client->y - top, client->y + client->height + bottom - 1));
    EXPECT_EQ(window->topLevelClientOrigin(), (UI::Point{client->x, client->y}));
    EXPECT_EQ(window->clientOriginOnScreen(), (UI::Point{client->x, client->y}));
}

// Activation is the window manager's: the window that it activates is the
// active one, hears so and draws itself again; the other one hears that it
// no longer is.
TEST_F(HostWindowUnderWindowManager, TheWindowTheManagerActivatesIsActive) {
    auto first = open(String("First"), UI::Rect(50, 249, 50, 199), kResizable);
    auto second = open(String("Second"), UI::Rect(400, 599, 50, 199), kResizable);
    const Trackable lifetime;
    int firstActivated = 0;
    int firstDeactivated = 0;
    first->activated.connect([&] { ++firstActivated; }, lifetime.trackableInternals());
    first->deactivated.connect([&] { ++firstDeactivated; }, lifetime.trackableInternals());
    ASSERT_EQ(runProgram({"wmctrl", "-i", "-a", idText(first->nativeWindow())}).status, 0);
    EXPECT_TRUE(pumpUntil([&] { return first->isActive() && !second->isActive() && firstActivated > 0; }))
        << "the first window did not become the active one";
    ASSERT_EQ(runProgram({"wmctrl", "-i", "-a", idText(second->nativeWindow())}).status, 0);
    EXPECT_TRUE(pumpUntil([&] { return second->isActive() && !first->isActive() && firstDeactivated > 0; }))
        << "the second window did not take the activation";
}

// Sent to the back, the window goes under the other windows of the screen,
// as the window manager stacks them (not only inside its own frame).
TEST_F(HostWindowUnderWindowManager, SendToBackPutsTheWindowUnderTheOthers) {
    auto other = open(String("Other"), UI::Rect(50, 349, 50, 249), kResizable);
    auto window = open(String("Back"), UI::Rect(100, 399, 100, 299), kResizable);
    const std::string otherId = idText(other->nativeWindow());
    const std::string id = idText(window->nativeWindow());
    // The stacking from the bottom up, as the window manager keeps it.
    const auto below = [&](const std::string& lower, const std::string& upper) {
        std::string stacking = propertyText("", "_NET_CLIENT_LIST_STACKING");
        std::vector<std::string> ids;
        std::istringstream words(stacking.substr(std::min(stacking.find('#'), stacking.size())));
        for (std::string word; words >> word;) {
            if (word.rfind("0x", 0) == 0)
                ids.push_back(std::to_string(std::stoull(word.substr(0, word.find(',')), nullptr, 16)));
        }
        const auto at = [&](const std::string& wanted) {
            return std::find(ids.begin(), ids.end(), wanted);
        };
        return at(lower) != ids.end() && at(upper) != ids.end() && at(lower) < at(upper);
    };
    ASSERT_TRUE(TestSupport::Detail::pollUntil(TestSupport::kWindowBound, [&] { return below(otherId, id); }))
        << "the window opened last did not open on top";
    window->sendToBack(false, false);
    EXPECT_TRUE(TestSupport::Detail::pollUntil(TestSupport::kWindowBound, [&] {
        system->flush();
        return below(id, otherId);
    })) << "the window did not go under the other one";
}

// Minimized and restored, the window comes back where it was, active, and
// maximized when the window manager had maximized it, or when the program
// asked for it meanwhile (the window manager's to carry out, minimized
// windows too).
TEST_F(HostWindowUnderWindowManager, MinimizeAndRestoreKeepThePlacementAndTheMaximizedState) {
    struct Case {
        bool maximizedBefore;
        bool maximizedWhileMinimized;
    };
    for (const Case c : {Case{false, false}, Case{true, true}, Case{false, true}, Case{true, false}}) {
        const std::string name = "Minimized " + std::to_string(c.maximizedBefore) + " then " +
                                 std::to_string(c.maximizedWhileMinimized);
        SCOPED_TRACE(name);
        const UI::Rect normal(120, 419, 110, 309);
        // Each case under a name of its own: nothing saved by the one before.
        auto window = open(String(name), normal, kResizable);
        if (c.maximizedBefore) {
            manage(*window, {"-b", "add,maximized_vert,maximized_horz"});
            ASSERT_TRUE(waitForState(*window, true));
        }
        const std::optional<Place> before = placeOf(window->nativeWindow());
        ASSERT_TRUE(before);
        const Platform::WindowId id = window->nativeWindow();
        window->minimize();
        ASSERT_TRUE(pumpUntil([&] {
            const auto state = system->managedState(id);
            return state && state->minimized;
        })) << "the window was not minimized";
        EXPECT_EQ(window->isMaximized(), c.maximizedBefore);
        window->setMaximized(c.maximizedWhileMinimized);
        window->restore();
        EXPECT_TRUE(pumpUntil([&] {
            return managed(*window) && window->isActive() &&
                   window->isMaximized() == c.maximizedWhileMinimized &&
                   (c.maximizedWhileMinimized || window->windowRect() == normal);
        })) << "the window did not come back as the active window in the state asked for";
        if (c.maximizedBefore == c.maximizedWhileMinimized) {
            EXPECT_TRUE(reaches(*window, before));
        }
        EXPECT_EQ(window->restoredWindowRect(), normal);
    }
}

// A window of fixed size tells the window manager, which then offers
// neither resizing nor maximizing; made resizable again, it offers both.
TEST_F(HostWindowUnderWindowManager, SetResizableChangesWhatTheWindowManagerOffers) {
    auto window = open(String("Sizes"), UI::Rect(100, 399, 100, 299), kResizable);
    const std::string id = idText(window->nativeWindow());
    struct Case {
        bool resizable;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.resizable);
        window->setResizable(c.resizable, false);
        EXPECT_TRUE(TestSupport::Detail::pollUntil(TestSupport::kWindowBound, [&] {
            system->flush();
            const std::string actions = propertyText(id, "_NET_WM_ALLOWED_ACTIONS");
            const bool resize = actions.find("_NET_WM_ACTION_RESIZE") != std::string::npos;
            const bool maximize = actions.find("_NET_WM_ACTION_MAXIMIZE_HORZ") != std::string::npos;
            return resize == c.resizable && maximize == c.resizable;
        })) << propertyText(id, "_NET_WM_ALLOWED_ACTIONS");
    }
}

// ---- Under each window manager ----

// A display with a window manager, named in an environment variable.
struct Manager {
    const char* name;
    const char* variable;
};

std::ostream& operator<<(std::ostream& out, const Manager& manager) {
    return out << manager.name;
}

constexpr Manager kOpenbox{"openbox", "KV_WM_DISPLAY"};
constexpr Manager kFluxbox{"fluxbox", "KV_WM_DISPLAY_FLUXBOX"};
constexpr Manager kMetacity{"metacity", "KV_WM_DISPLAY_METACITY"};

// Each case is named after its manager.
std::string managerName(const ::testing::TestParamInfo<Manager>& info) {
    return info.param.name;
}

// What a case makes on a thread of its own, whose connection goes to its
// manager's display: the connection, the thread's run loop, a canvas and a
// settings store.
struct Desk {
    std::shared_ptr<Platform::WindowSystem> system = Platform::WindowSystem::forCurrentThread();
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    UI::Canvas canvas{"Desk", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{}};
    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/Window Manager Tests"));

    bool pumpUntil(const std::function<bool()>& done) {
        return TestSupport::pumpRunLoopUntil(*loop, done, 60, [this] { system->flush(); });
    }

    // Runs the loop twice more: what the server sent before the last
    // answer has then reached the windows.
    void settle() {
        int passes = 0;
        pumpUntil([&passes] { return ++passes > 4; });
    }

    bool managed(NativeHostWindow& window) { return isManaged(*system, window); }

    ::testing::AssertionResult reaches(const NativeHostWindow& window, const std::optional<Place>& place) {
        return awaitPlace([this](const std::function<bool()>& done) { return pumpUntil(done); },
                          window.nativeWindow(), place);
    }

    // The manager has let the window go (hidden): back on the root, out of
    // its frame (fluxbox leaves WM_STATE as it was).
    bool released(NativeHostWindow& window) { return system->parentOf(window.nativeWindow()) == 0; }

    // Managed, in the state, and at the size that goes with it: a manager
    // may set the state before it resizes the window.
    bool settledIn(NativeHostWindow& window, bool maximized) {
        const auto frame = system->frameExtents(window.nativeWindow());
        return window.isMaximized() == maximized && managed(window) && frame &&
               (window.windowRect().width() + frame->left + frame->right == system->workArea().width) ==
                   maximized;
    }

    std::unique_ptr<NativeHostWindow> open(const char* name, const UI::Rect& rect,
                                           const WindowStyleFlags& style,
                                           UI::Native::WindowHandle owner = 0) {
        auto window = std::make_unique<NativeHostWindow>(canvas, String(name), nullptr, settings, system);
        window->createWithSavedGeometry(owner, 0, String(name), rect, false, true, style, false, true);
        EXPECT_NE(window->nativeWindow(), 0u);
        EXPECT_TRUE(pumpUntil([&] { return managed(*window); }))
            << name << " was not framed and shown by the window manager";
        return window;
    }

    // The client windows from the bottom of the stack up, as the manager
    // keeps them.
    std::vector<Platform::WindowId> stacking() {
        std::vector<Platform::WindowId> ids;
        const std::string text = propertyText("", "_NET_CLIENT_LIST_STACKING");
        std::istringstream words(text.substr(std::min(text.find('#'), text.size())));
        for (std::string word; words >> word;) {
            if (word.rfind("0x", 0) == 0)
                ids.push_back(std::stoull(word.substr(0, word.find(',')), nullptr, 16));
        }
        return ids;
    }
    bool above(Platform::WindowId upper, Platform::WindowId lower) {
        const std::vector<Platform::WindowId> ids = stacking();
        const auto at = [&ids](Platform::WindowId id) {
            return std::find(ids.begin(), ids.end(), id);
        };
        return at(upper) != ids.end() && at(lower) != ids.end() && at(lower) < at(upper);
    }
};

class UnderEachWindowManager : public HostWindowUnderWindowManager,
                               public ::testing::WithParamInterface<Manager> {
protected:
    // Runs the body on a thread connected to the manager's display (the
    // tools started meanwhile see it too), at the scale of the dpi when one
    // is given. Without the display the case is skipped, unless KV_REQUIRE_X
    // asks for every display: then it fails.
    void onManagersDisplay(const std::function<void(Desk&)>& body, int dpi = 0) {
        const Manager manager = GetParam();
        const char* display = std::getenv(manager.variable);
        if (!display || !*display) {
            if (std::getenv("KV_REQUIRE_X"))
                FAIL() << "KV_REQUIRE_X is set but " << manager.variable << " is not";
            GTEST_SKIP() << "no display with " << manager.name << " (scripts/test.sh starts one)";
        }
        const std::string previous = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        ::setenv("DISPLAY", display, 1);
        if (propertyText("", "_NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos) {
            ADD_FAILURE() << "no window manager runs on " << display;
        } else {
            const auto onThread = [&body] {
                Desk desk;
                ASSERT_TRUE(desk.system) << "cannot open the display";
                body(desk);
            };
            if (dpi > 0)
                onThreadAtDpi(dpi, onThread);
            else
                std::thread(onThread).join();
        }
        ::setenv("DISPLAY", previous.c_str(), 1);
    }
};

// A box and a panel that an editor embedded in a host's window opens name
// the host's window as their owner, the window the manager manages (not the
// editor's, which it does not know): a click on the host leaves them above
// it, as a modal box hidden behind its blocked host would look like a hang.
class OwnedWindows : public UnderEachWindowManager {};

TEST_P(OwnedWindows, StayAboveTheHostOfTheEmbeddedEditorWhenTheHostIsClicked) {
    onManagersDisplay([](Desk& desk) {
        auto host = desk.open("Host", UI::Rect(20, 419, 40, 339), kResizable);
        NativeHostWindow editor(desk.canvas, String("Editor"), nullptr, nullptr, desk.system);
        editor.create(0, host->nativeWindow(), String("Editor"), UI::Rect(0, 399, 0, 299), false, true,
                      kResizable, false);
        ASSERT_NE(editor.nativeWindow(), 0u);
        auto box = desk.open("Box", UI::Rect(480, 699, 60, 179), kDialog, editor.nativeWindow());
        auto panel = desk.open("Panel", UI::Rect(480, 799, 260, 499), kTool, editor.nativeWindow());
        const Platform::WindowId hostId = host->nativeWindow();
        EXPECT_EQ(desk.system->ownerOf(box->nativeWindow()), hostId);
        EXPECT_EQ(desk.system->ownerOf(panel->nativeWindow()), hostId);

        const TestSupport::ProgramRun click =
            runProgram({"xdotool", "mousemove", "--window", idText(hostId), "30", "30", "click", "1"});
        ASSERT_EQ(click.status, 0) << click.errors;
        ASSERT_TRUE(desk.pumpUntil([&] { return desk.system->activeWindow() == hostId; }))
            << "the click did not activate the host";
        desk.settle();
        EXPECT_TRUE(desk.above(box->nativeWindow(), hostId)) << "the box went behind the host";
        EXPECT_TRUE(desk.above(panel->nativeWindow(), hostId)) << "the panel went behind the host";
    });
}

INSTANTIATE_TEST_SUITE_P(Managers, OwnedWindows, ::testing::Values(kOpenbox, kMetacity), managerName);

// Hidden (as the design aid hides when closed), the window keeps the
// placement and state it was last shown with, whatever the manager does to
// the window it lets go (metacity moves it to its frame's corner, fluxbox
// drops its maximized state); shown again, it comes back there.
class HiddenWindows : public UnderEachWindowManager {};

TEST_P(HiddenWindows, KeepThePlacementAndStateTheyWereLastShownWith) {
    onManagersDisplay([](Desk& desk) {
        const UI::Rect normal(200, 469, 150, 449);
        const auto hide = [&desk](NativeHostWindow& window) {
            window.hide();
            ASSERT_TRUE(desk.pumpUntil([&] { return desk.released(window); }))
                << "the window manager did not let the hidden window go";
            desk.settle();
        };
        const auto saved = [&desk](const char* name, const char* item) {
            return desk.settings
                ->getString(String("HostWindowGeometry/%1.%2").args({String(name), String(item)}), String())
                .toStdString();
        };
        {
            SCOPED_TRACE("closed and opened again");
            auto window = desk.open("Hidden", normal, kResizable);
            const std::optional<Place> shown = placeOf(window->nativeWindow());
            ASSERT_TRUE(shown);
            for (int round = 1; round <= 2; ++round) {
                SCOPED_TRACE(round);
                hide(*window);
                EXPECT_EQ(window->restoredWindowRect(), normal);
                window->show(true);
                ASSERT_TRUE(desk.pumpUntil([&] { return desk.settledIn(*window, false); }))
                    << "the window did not come back";
                EXPECT_TRUE(desk.reaches(*window, shown));
            }
            hide(*window);
            window->destroyNativeWindow();
            EXPECT_EQ(saved("Hidden", "Geometry"), normal.toString().toStdString());
        }
        {
            SCOPED_TRACE("maximized, then closed");
            auto window = desk.open("Hidden Maximized", normal, kResizable);
            window->setMaximized(true);
            ASSERT_TRUE(desk.pumpUntil([&] { return desk.settledIn(*window, true); }));
            hide(*window);
            EXPECT_TRUE(window->isMaximized());
            EXPECT_EQ(window->restoredWindowRect(), normal);
            window->destroyNativeWindow();
            EXPECT_EQ(saved("Hidden Maximized", "Geometry"), normal.toString().toStdString());
            EXPECT_TRUE(
                desk.settings->getBool(String("HostWindowGeometry/Hidden Maximized.Maximized"), false));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Managers, HiddenWindows, ::testing::Values(kMetacity, kFluxbox), managerName);

// Hidden before the manager has shown it (a panel opened and closed at once,
// or hidden while the manager is still taking it on), a window stays hidden:
// the manager lets it go and does not map it after all.
class HiddenAtOnceWindows : public UnderEachWindowManager {};

TEST_P(HiddenAtOnceWindows, StayHidden) {
    onManagersDisplay([](Desk& desk) {
        const auto viewable = [](const NativeHostWindow& window) {
            return TestSupport::windowViewable(idText(window.nativeWindow())).value_or(false);
        };
        auto window = desk.open("Hidden At Once", UI::Rect(200, 469, 150, 449), kResizable);
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            window->hide();
            ASSERT_TRUE(desk.pumpUntil([&] { return desk.released(*window); }))
                << "the window manager did not let the hidden window go";
            window->show(true);
            window->hide();
            // A manager takes windows on in the order they ask: once a
            // window shown after it is framed, the manager has had both the
            // request to show this one and its withdrawal.
            desk.open("After", UI::Rect(600, 699, 150, 249), kResizable)->destroyNativeWindow();
            ASSERT_TRUE(desk.pumpUntil([&] { return desk.released(*window) && !viewable(*window); }))
                << "the window hidden at once is still " << (viewable(*window) ? "shown" : "held");
            desk.settle();
            EXPECT_FALSE(viewable(*window)) << "the window manager showed the hidden window after all";
            EXPECT_TRUE(desk.released(*window)) << "the window manager took the hidden window on again";
            window->show(true);
            ASSERT_TRUE(desk.pumpUntil([&] { return desk.managed(*window) && viewable(*window); }))
                << "the window did not come back";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Managers, HiddenAtOnceWindows, ::testing::Values(kOpenbox, kMetacity, kFluxbox),
                         managerName);

// Maximized in one direction only (as fluxbox is for a moment while it
// maximizes, vertically first), the window is not at its normal placement:
// restored, it comes back to the size it had. (Asked one way at a time,
// fluxbox may move the window before it sets the state, so the case runs
// where the state comes first.)
class HalfMaximizedWindows : public UnderEachWindowManager {};

TEST_P(HalfMaximizedWindows, KeepTheirNormalPlacement) {
    onManagersDisplay([](Desk& desk) {
        const UI::Rect normal(100, 439, 100, 339);
        auto window = desk.open("Half Maximized", normal, kResizable);
        const std::optional<Place> normalPlace = placeOf(window->nativeWindow());
        ASSERT_TRUE(normalPlace);
        const std::string id = idText(window->nativeWindow());
        for (const char* direction : {"maximized_vert", "maximized_horz"}) {
            SCOPED_TRACE(direction);
            ASSERT_EQ(runProgram({"wmctrl", "-i", "-r", id, "-b", std::string("add,") + direction}).status,
                      0);
            ASSERT_TRUE(desk.pumpUntil([&] {
                return window->windowRect() != normal && desk.managed(*window);
            })) << "the window manager did not maximize the window that way";
            EXPECT_FALSE(window->isMaximized());
            EXPECT_EQ(window->restoredWindowRect(), normal);
            ASSERT_EQ(runProgram({"wmctrl", "-i", "-r", id, "-b", std::string("remove,") + direction}).status,
                      0);
            ASSERT_TRUE(desk.pumpUntil([&] {
                return window->windowRect() == normal && desk.managed(*window);
            })) << "the window did not restore to its normal placement";
            EXPECT_TRUE(desk.reaches(*window, normalPlace));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Managers, HalfMaximizedWindows, ::testing::Values(kOpenbox), managerName);

// Saved maximized, a window that is the first its thread frames (so that
// its fit to the work area waits for the frame) reopens maximized and,
// restored, comes back to its saved normal placement. fluxbox drops the
// state before it gives the normal size back: the maximized size, fitted
// to the work area in that moment, must not be asked for over it.
class ReopenedMaximizedWindows : public UnderEachWindowManager {};

TEST_P(ReopenedMaximizedWindows, RestoreToTheirSavedNormalPlacement) {
    onManagersDisplay([](Desk& desk) {
        const UI::Rect normal(100, 779, 120, 599);
        const char* name = "Reopened Maximized";
        desk.settings->setString(String("HostWindowGeometry/Reopened Maximized.Geometry"), normal.toString());
        desk.settings->setBool(String("HostWindowGeometry/Reopened Maximized.Maximized"), true);
        auto window = desk.open(name, UI::Rect(0, 99, 0, 99), kResizable);
        ASSERT_TRUE(desk.pumpUntil([&] { return desk.settledIn(*window, true); }))
            << "the window did not open maximized";
        EXPECT_EQ(window->restoredWindowRect(), normal);
        ASSERT_EQ(runProgram({"wmctrl", "-i", "-r", idText(window->nativeWindow()), "-b",
                              "remove,maximized_vert,maximized_horz"})
                      .status,
                  0);
        EXPECT_TRUE(desk.pumpUntil([&] { return desk.settledIn(*window, false); }))
            << "the window did not leave the maximized state";
        // What came last stays: another round of the manager's answers.
        desk.settle();
        EXPECT_EQ(window->windowRect(), normal);
        EXPECT_EQ(window->restoredWindowRect(), normal);
        const std::optional<Place> place = placeOf(window->nativeWindow());
        ASSERT_TRUE(place);
        EXPECT_EQ(place->width, normal.width());
        EXPECT_EQ(place->height, normal.height());
        window->destroyNativeWindow();
        EXPECT_EQ(
            desk.settings->getString(String("HostWindowGeometry/Reopened Maximized.Geometry"), String()),
            normal.toString());
    });
}

INSTANTIATE_TEST_SUITE_P(Managers, ReopenedMaximizedWindows, ::testing::Values(kOpenbox, kFluxbox),
                         managerName);

// Maximized by the manager (as its title bar does), closed and opened again,
// then restored: the window comes back to the size it had before the
// maximize, round after round. fluxbox sizes the window it maximizes before
// it sets the state, so a window that read the state in between would keep
// the maximized height as its normal one (the played manager of
// HostWindowOnX shows that order every time; here the real one runs).
class MaximizedAndReopenedWindows : public UnderEachWindowManager {};

TEST_P(MaximizedAndReopenedWindows, RestoreToTheSizeTheyHadBeforeTheMaximize) {
    onManagersDisplay([](Desk& desk) {
        const UI::Rect normal(150, 829, 60, 539);
        const char* name = "Maximized And Reopened";
        desk.settings->setString(String("HostWindowGeometry/Maximized And Reopened.Geometry"),
                                 normal.toString());
        desk.settings->setBool(String("HostWindowGeometry/Maximized And Reopened.Maximized"), false);
        const auto maximized = [&desk](NativeHostWindow& window, bool on) {
            return runProgram({"wmctrl", "-i", "-r", idText(window.nativeWindow()), "-b",
                               std::string(on ? "add" : "remove") + ",maximized_vert,maximized_horz"})
                           .status == 0 &&
                   desk.pumpUntil([&] { return desk.settledIn(window, on); });
        };
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            auto window = desk.open(name, normal, kResizable);
            const UI::Rect before = window->windowRect();
            ASSERT_EQ(before.width(), normal.width());
            ASSERT_EQ(before.height(), normal.height());
            ASSERT_TRUE(maximized(*window, true)) << "the manager did not maximize the window";
            window->destroyNativeWindow();
            window = desk.open(name, normal, kResizable);
            ASSERT_TRUE(desk.pumpUntil([&] { return desk.settledIn(*window, true); }))
                << "the window did not open maximized again";
            ASSERT_TRUE(maximized(*window, false)) << "the manager did not restore the window";
            desk.settle();
            EXPECT_EQ(window->windowRect().width(), normal.width());
            EXPECT_EQ(window->windowRect().height(), normal.height());
            window->destroyNativeWindow();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Managers, MaximizedAndReopenedWindows, ::testing::Values(kFluxbox), managerName);

// On a screen of 1366 x 768 (metacity's), at scales 1 and 2, the help box
// with no help installed is wrapped to the screen and its OK button is in
// it (the bare display's 1024 x 768 has the same case).
class LongMessageBoxes : public UnderEachWindowManager {};

TEST_P(LongMessageBoxes, AreWrappedToTheScreenWithTheirButtonsInside) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        onManagersDisplay([](Desk&) { XTest::expectALongMessageBoxWrapsAndItsButtonCloses(); }, dpi);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, LongMessageBoxes, ::testing::Values(kMetacity), managerName);

// The console's list of commands at scale 2, taller than the screen, with
// the frame the manager gives a box: the box stays on the screen, its text
// scrolls and its OK button is inside it.
class TallMessageBoxes : public UnderEachWindowManager {};

TEST_P(TallMessageBoxes, ScrollWithTheirButtonsOnTheScreen) {
    onManagersDisplay([](Desk&) { XTest::expectATallMessageBoxScrollsAndItsButtonCloses(); }, 192);
}

INSTANTIATE_TEST_SUITE_P(Managers, TallMessageBoxes, ::testing::Values(kOpenbox, kMetacity), managerName);

// A tool window as tall as the design aid's default (833 frame pixels, its
// least height too) on a small screen (openbox's 1024 x 768, metacity's
// 1366 x 768), at scales 1 and 2: it opens inside the work area frame and
// all, its title bar on the screen, and its minimum size does not grow it
// back past the work area.
class SmallScreens : public UnderEachWindowManager {};

TEST_P(SmallScreens, ATallToolWindowFitsTheWorkAreaWithItsFrame) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        onManagersDisplay(
            [](Desk& desk) {
                constexpr WindowStyleFlags kDesignAid{0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0};
                const String name("Tall Tool");
                auto window = std::make_unique<NativeHostWindow>(desk.canvas, name, nullptr, desk.settings,
                                                                 desk.system);
                window->createWithSavedGeometry(0, 0, name, UI::Rect(200, 449, 200, 1032), false, false,
                                                kDesignAid, false, true);
                window->setMinimumClientSize(220, 833);
                window->show(true);
                const Platform::WindowId id = window->nativeWindow();
                const Platform::ScreenRect area = desk.system->workArea();
                const auto fits = [&] {
                    const auto frame = desk.system->frameExtents(id);
                    const std::optional<Place> place = placeOf(id);
                    // (At scale 2 the host window's rectangle is in frame pixels.)
                    return frame && place && desk.system->managedState(id) &&
                           place->x - frame->left >= area.x && place->y - frame->top >= area.y &&
                           place->x + place->width + frame->right <= area.x + area.width &&
                           place->y + place->height + frame->bottom <= area.y + area.height;
                };
                EXPECT_TRUE(desk.pumpUntil(fits))
                    << "the window and its frame did not fit the work area: " << *placeOf(id) << " in "
                    << area.width << "x" << area.height;
                window->destroyNativeWindow();
            },
            dpi);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, SmallScreens, ::testing::Values(kOpenbox, kMetacity), managerName);

// A click into an open text entry places its caret and a drag selects, and
// the entry stays open, whatever the manager does with the focus at the
// click (openbox gives it to the top-level window first); it ends when the
// user leaves it for another window. The entry over an editor embedded in
// a host's window, as the console prompt opens, and over a tool window, as
// the design aid's entries do. Each opens holding "abcdefgh" (all of it
// selected), and what it confirms is read back; the clicks and keys come
// only once the entry has the focus, so that none reaches another window
// while the manager moves it at the opening. The font's
// fixed metrics put each character 6 pixels on from the field's inset of
// 3: x 15 is the border after "ab", 33 the one after "abcde".
class TextEntryClicks : public UnderEachWindowManager {};

TEST_P(TextEntryClicks, PlaceTheCaretAndADragSelectsUntilTheUserLeaves) {
    Platform::setFontEngine(std::make_shared<WidgetTest::FixedMetricsFontEngine>());
    onManagersDisplay([](Desk& desk) {
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        desk.canvas.setFont(0, std::make_shared<UI::Font>(desk.canvas, spec));
        auto host = desk.open("Host", UI::Rect(20, 439, 40, 339), kResizable);
        NativeHostWindow editor(desk.canvas, String("Editor"), nullptr, nullptr, desk.system);
        editor.create(0, host->nativeWindow(), String("Editor"), UI::Rect(0, 399, 0, 279), false, true,
                      kResizable, false);
        ASSERT_NE(editor.nativeWindow(), 0u);
        auto tool = desk.open("Tool", UI::Rect(480, 719, 40, 339), kTool, host->nativeWindow());
        auto other = desk.open("Other", UI::Rect(480, 719, 420, 599), kResizable);
        // Keys go through XTEST to the window with the focus, once the entry
        // has it (again): a manager may hold it a moment after a click.
        const auto typeAfter = [](const std::string& pointer, const char* key) {
            return pointer +
                   " && for i in $(seq 600); do [ \"$(xdotool getwindowfocus -f)\" = $id ] && break;"
                   " xwininfo -id $id >/dev/null 2>&1 || break; sleep 0.05; done && xdotool type " +
                   key + " && xdotool key Tab";
        };
        const std::string click = "xdotool mousemove --window $id 15 9 click 1";
        const std::string drag =
            "xdotool mousemove --window $id 15 9 mousedown 1 mousemove --window $id 33 9 mouseup 1";
        struct Case {
            const char* name;
            // The entry opens over the window once the manager has
            // activated its top-level window, as the user works there.
            NativeHostWindow* window;
            NativeHostWindow* topLevel;
            std::string actions;
            const char* text;
        };
        const Case cases[] = {
            {"a click in the prompt", &editor, host.get(), typeAfter(click, "X"), "abXcdefgh"},
            {"a drag in the prompt", &editor, host.get(), typeAfter(drag, "Y"), "abYfgh"},
            {"a click in the tool's entry", tool.get(), tool.get(), typeAfter(click, "X"), "abXcdefgh"},
            {"another window activated", tool.get(), tool.get(),
             "xdotool windowactivate " + idText(other->nativeWindow()), "abcdefgh"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Platform::WindowId topLevel = c.topLevel->nativeWindow();
            ASSERT_EQ(runProgram({"xdotool", "windowactivate", idText(topLevel)}).status, 0);
            ASSERT_TRUE(desk.pumpUntil([&] { return desk.system->activeWindow() == topLevel; }))
                << "the manager did not activate the window the entry opens in";
            // The actions run on a thread of their own once the entry has
            // the focus, with $id set to its window.
            std::thread typist;
            TestSupport::ProgramRun ran;
            const Platform::RunLoop::TimerId watch = desk.loop->addTimer(10, [&] {
                const Platform::WindowId focused = desk.system->focusedWindow();
                for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
                    if (typist.joinable() || window->nativeWindow() != focused ||
                        window->title().toStdString() != "Text Entry")
                        continue;
                    typist = std::thread([&ran, &c, id = idText(focused)] {
                        // Escape ends an entry that the actions left open.
                        ran = runProgram(
                            {"sh", "-c", "id=" + id + " && " + c.actions + "; xdotool key Escape"});
                    });
                }
            });
            String text("abcdefgh");
            const bool confirmed =
                UI::Native::TextEntryPopup::runText(*c.window->frame(), UI::Point{100, 20}, text, 150, 0);
            desk.loop->removeTimer(watch);
            ASSERT_TRUE(typist.joinable()) << "the entry never had the focus";
            typist.join();
            EXPECT_TRUE(confirmed) << ran.errors;
            EXPECT_EQ(text.toStdString(), c.text) << ran.errors;
        }
    });
    Platform::setFontEngine(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Managers, TextEntryClicks, ::testing::Values(kOpenbox, kMetacity, kFluxbox),
                         managerName);

// The window managers' gestures with Alt held (a drag moves the window, a
// click raises it): the manager takes the press, and the entry sees Alt go
// down and up with no other key between, as when Alt alone cancels it. A
// press or release of a button while Alt is held is no Alt alone: the
// entry stays open, and "c" with Tab then confirms "abc". Where the manager
// passes the press on, one in the entry reaches it with Alt held and keeps
// it open too, and one outside it ends it as any press there does. The
// entry opens over an editor embedded in a host's window, as the console
// prompt does, holding "ab" (all of it selected: End puts the caret after
// it); the gestures start inside the entry and on the editor's own body.
class TextEntryAltGestures : public UnderEachWindowManager {};

TEST_P(TextEntryAltGestures, LeaveTheEntryOpen) {
    // metacity moves a window with Super held, and passes a press with Alt
    // on to the window.
    const bool passesAltPresses = std::string(GetParam().name) == "metacity";
    Platform::setFontEngine(std::make_shared<WidgetTest::FixedMetricsFontEngine>());
    onManagersDisplay([passesAltPresses](Desk& desk) {
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        desk.canvas.setFont(0, std::make_shared<UI::Font>(desk.canvas, spec));
        auto host = desk.open("Host", UI::Rect(20, 439, 40, 339), kResizable);
        NativeHostWindow editor(desk.canvas, String("Editor"), nullptr, nullptr, desk.system);
        editor.create(0, host->nativeWindow(), String("Editor"), UI::Rect(0, 399, 0, 279), false, true,
                      kResizable, false);
        ASSERT_NE(editor.nativeWindow(), 0u);
        const Platform::WindowId hostId = host->nativeWindow();
        // Until the window $id has the focus again, or has gone.
        const std::string untilTheEntryHasTheFocus =
            "for i in $(seq 600); do [ \"$(xdotool getwindowfocus -f)\" = $id ] && break;"
            " xwininfo -id $id >/dev/null 2>&1 || break; sleep 0.05; done";
        // $id is the entry's window, $editor the editor's; the entry opens at
        // (100, 20) of the editor, so (300, 200) is on the editor's body.
        struct Case {
            const char* name;
            std::string gesture;
            const char* text;
        };
        const Case cases[] = {
            {"an Alt+drag in the entry",
             "xdotool keydown alt mousemove --window $id 15 9 mousedown 1 mousemove_relative 30 20"
             " mousemove_relative 30 20 mouseup 1 keyup alt",
             "abc"},
            {"an Alt+click in the entry", "xdotool keydown alt mousemove --window $id 15 9 click 1 keyup alt",
             "abc"},
            // Last: where the manager passes the press on, it ends the entry
            // as a press outside it does, and the keys go to the editor.
            {"an Alt+drag on the editor",
             "xdotool keydown alt mousemove --window $editor 300 200 mousedown 1 mousemove_relative 30 20"
             " mousemove_relative 30 20 mouseup 1 keyup alt",
             passesAltPresses ? "ab" : "abc"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(runProgram({"xdotool", "windowactivate", idText(hostId)}).status, 0);
            ASSERT_TRUE(desk.pumpUntil([&] { return desk.system->activeWindow() == hostId; }))
                << "the manager did not activate the host";
            // The gesture runs on a thread of its own once the entry has the
            // focus; the keys after it once the entry has the focus again (a
            // manager may hold it while it moves the window).
            std::thread typist;
            TestSupport::ProgramRun ran;
            const Platform::RunLoop::TimerId watch = desk.loop->addTimer(10, [&] {
                const Platform::WindowId focused = desk.system->focusedWindow();
                for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
                    if (typist.joinable() || window->nativeWindow() != focused ||
                        window->title().toStdString() != "Text Entry")
                        continue;
                    const std::string ids =
                        "id=" + idText(focused) + " && editor=" + idText(editor.nativeWindow());
                    typist = std::thread([&ran, &c, &untilTheEntryHasTheFocus, ids] {
                        ran = runProgram(
                            {"sh", "-c",
                             ids + " && " + c.gesture + " && " + untilTheEntryHasTheFocus +
                                 " && xdotool key End type c && xdotool key Tab; xdotool key Escape"});
                    });
                }
            });
            String text("ab");
            const bool confirmed =
                UI::Native::TextEntryPopup::runText(*editor.frame(), UI::Point{100, 20}, text, 150, 0);
            desk.loop->removeTimer(watch);
            ASSERT_TRUE(typist.joinable()) << "the entry never had the focus";
            typist.join();
            EXPECT_TRUE(confirmed) << ran.errors;
            EXPECT_EQ(text.toStdString(), c.text) << ran.errors;
        }
    });
    Platform::setFontEngine(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Managers, TextEntryAltGestures, ::testing::Values(kOpenbox, kMetacity, kFluxbox),
                         managerName);

} // namespace
