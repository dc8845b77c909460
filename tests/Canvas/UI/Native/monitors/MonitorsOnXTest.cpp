#include "support/RunLoopPump.h"
#include "support/TempSettingsHome.h"
#include "support/XWindows.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/Native/dialogs/FileChooser.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Window.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The toolkit on one X screen split into monitors, as a laptop with an
// external display has it: each test starts its own Xvfb with a screen
// large enough for two monitors, splits it with xrandr --setmonitor (RandR
// 1.5 monitors, which the window manager reads as well), starts openbox on
// it when the case asks for a window manager, and runs the windows on a
// thread of their own whose connection goes to that display. Where the
// windows land is read with xwininfo.

namespace {

using Platform::ScreenRect;
using UI::Native::NativeHostWindow;
using UI::Native::WindowStyleFlags;

constexpr WindowStyleFlags kResizable{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};

// Two 1920 x 1080 monitors side by side; a 1920 x 1080 one beside a
// 1280 x 1024 one whose foot is 56 pixels higher.
struct Layout {
    const char* name;
    int width;
    int height;
    std::vector<ScreenRect> monitors;
};
const Layout kTwins{"two 1920x1080", 3840, 1080, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}};
const Layout kMixed{"1920x1080 and 1280x1024", 3200, 1080, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}};
// A wide screen of which one 1280 x 1024 monitor is left, low on its left:
// the other monitor a window was saved on is gone.
const Layout kOneLeft{"1280x1024 left of a gone monitor", 3200, 1200, {{0, 176, 1280, 1024}}};
// A common laptop's one screen.
const Layout kLaptop{"one 1366x768", 1366, 768, {{0, 0, 1366, 768}}};

std::vector<char*> argvOf(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts a program with its output thrown away; with `fd3`, that
// descriptor becomes the program's 3. -1 when it could not start.
pid_t spawn(std::vector<std::string> arguments, char** environment, int fd3 = -1, int out = -1) {
    std::vector<char*> argv = argvOf(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (fd3 >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

void stop(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

// Reads the descriptor until the text has come or the bound runs out (the
// end of the output ends the wait too); what was read.
std::string readUntil(int fd, const std::string& text, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string read;
    while (read.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    return read;
}

// A place as xwininfo gives it.
struct Place {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

std::ostream& operator<<(std::ostream& out, const Place& place) {
    return out << place.width << "x" << place.height << "+" << place.x << "+" << place.y;
}

Place placeOf(std::uint64_t window) {
    const TestSupport::ProgramRun info = TestSupport::runProgram({"xwininfo", "-id", std::to_string(window)});
    const auto valueAfter = [&](const std::string& label) {
        const std::size_t at = info.output.find(label);
        if (at == std::string::npos)
            return -1;
        std::istringstream rest(info.output.substr(at + label.size()));
        int value = -1;
        rest >> value;
        return value;
    };
    return Place{valueAfter("Absolute upper-left X:"), valueAfter("Absolute upper-left Y:"),
                 valueAfter("Width:"), valueAfter("Height:")};
}

bool inside(const Place& place, const ScreenRect& area) {
    return place.width > 0 && place.x >= area.x && place.y >= area.y &&
           place.x + place.width <= area.x + area.width && place.y + place.height <= area.y + area.height;
}

// What a test body makes on its thread: the connection to the display, the
// thread's run loop and a canvas.
struct UiThread {
    bool pumpUntil(const std::function<bool()>& done) {
        return TestSupport::pumpRunLoopUntil(*loop, done, 60, [this] { windows->flush(); });
    }

    // A top-level window at the rectangle (fitted to the work area unless
    // told), once it is shown (and, under a window manager, framed where the
    // manager says); null when it never was.
    std::unique_ptr<NativeHostWindow> open(const char* name, const UI::Rect& rect, bool fit = true) {
        auto window = std::make_unique<NativeHostWindow>(canvas, name, nullptr, nullptr, windows);
        bool mapped = false;
        const Trackable lifetime;
        window->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        window->create(0, 0, name, rect, false, true, kResizable, fit);
        if (!pumpUntil([&] { return mapped && settled(*window); })) {
            const auto place = windows->screenRect(window->nativeWindow());
            ADD_FAILURE() << name << (mapped ? " mapped" : " not mapped") << ", at "
                          << window->windowRect().toString().toStdString() << ", on the screen at "
                          << (place ? std::to_string(place->x) + ", " + std::to_string(place->y) : "none");
            return nullptr;
        }
        return window;
    }

    // The host window knows the place the screen shows it at.
    bool settled(NativeHostWindow& window) {
        const auto place = windows->screenRect(window.nativeWindow());
        return place && window.windowRect().left == place->x && window.windowRect().top == place->y;
    }

    // Runs `open` (a modal box or menu) and, once the window titled `title`
    // has the keyboard, reads its place and closes it the way its close
    // button (or Escape, for a menu) would; at the deadline it is closed
    // unread.
    template <typename Open>
    std::optional<Place> placeOfModal(const String& title, bool escapeCloses, Open&& openIt) {
        std::optional<Place> place;
        bool closed = false;
        const std::uint64_t deadline = loop->nowMs() + 60000;
        const auto watch = loop->addTimer(10, [&] {
            NativeHostWindow* focused = NativeHostWindow::fromNativeWindow(windows->focusedWindow());
            // A child (a text entry) has its place in its parent.
            const bool shown = focused && focused->title() == title &&
                               (!focused->isTopLevel() || settled(*focused));
            if (closed || (!shown && loop->nowMs() < deadline))
                return;
            closed = true;
            if (shown)
                place = placeOf(focused->nativeWindow());
            if (escapeCloses) {
                TestSupport::runProgram({"xdotool", "key", "Escape"});
                return;
            }
            for (NativeHostWindow* window : NativeHostWindow::openWindows())
                if (window->title() == title)
                    window->requestClose();
        });
        openIt();
        loop->removeTimer(watch);
        return place;
    }

    std::shared_ptr<Platform::WindowSystem> windows = Platform::WindowSystem::forCurrentThread();
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    UI::Canvas canvas{"Monitors", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{}};
};

// A top-level window's frame on the screen, from its place and the extents
// its manager gives it; nothing before it has a frame.
Place frameOf(UiThread& here, std::uint64_t window) {
    const auto frame = here.windows->frameExtents(window);
    const Place client = placeOf(window);
    return frame ? Place{client.x - frame->left, client.y - frame->top, client.width + frame->left + frame->right,
                         client.height + frame->top + frame->bottom}
                 : Place{};
}

class MonitorsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY"))
            m_savedDisplay = display;
        if (TestSupport::runProgram({"Xvfb", "-help"}).status < 0) {
            if (std::getenv("KV_REQUIRE_X"))
                FAIL() << "KV_REQUIRE_X is set but Xvfb cannot be started";
            GTEST_SKIP() << "no Xvfb to start";
        }
        Platform::registerX11WindowSystem();
        UI::Native::installNativePlatformSupport();
    }

    void TearDown() override {
        stopDisplay();
        if (m_savedDisplay)
            ::setenv("DISPLAY", m_savedDisplay->c_str(), 1);
        UI::Native::PlatformSupport::install(nullptr);
    }

    void stopDisplay() {
        stop(m_windowManager);
        stop(m_server);
    }

    // An Xvfb of the layout's size, split into its monitors, and openbox on
    // it when asked; DISPLAY names it until the test ends.
    ::testing::AssertionResult startDisplay(const Layout& layout, bool windowManager) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return ::testing::AssertionFailure() << "no pipe";
        const std::string screen = std::to_string(layout.width) + "x" + std::to_string(layout.height) + "x24";
        m_server = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", screen},
                         environ, ready[1]);
        ::close(ready[1]);
        const std::string number = readUntil(ready[0], "\n", std::chrono::seconds(60));
        ::close(ready[0]);
        if (m_server <= 0 || number.find('\n') == std::string::npos)
            return ::testing::AssertionFailure() << "Xvfb did not start";
        m_display = ":" + number.substr(0, number.find('\n'));
        ::setenv("DISPLAY", m_display.c_str(), 1);
        if (::testing::AssertionResult split = setMonitors(layout.monitors); !split)
            return split;
        if (windowManager)
            return startWindowManager("openbox");
        return ::testing::AssertionSuccess();
    }

    // The display with the named window manager on it.
    ::testing::AssertionResult startDisplay(const Layout& layout, const char* windowManager) {
        if (::testing::AssertionResult started = startDisplay(layout, false); !started)
            return started;
        return startWindowManager(windowManager);
    }

    // Replaces the monitors: the first takes the screen's one output (which
    // else keeps a monitor of the whole screen), the others none.
    static ::testing::AssertionResult setMonitors(const std::vector<ScreenRect>& monitors) {
        const TestSupport::ProgramRun listed = TestSupport::runProgram({"xrandr", "--listmonitors"});
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos || line.find("Monitors:") != std::string::npos)
                continue;
            std::string name = line.substr(colon + 2);
            name = name.substr(name.find_first_not_of("+*"));
            name = name.substr(0, name.find(' '));
            if (name != "screen")
                TestSupport::runProgram({"xrandr", "--delmonitor", name});
        }
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            const ScreenRect& m = monitors[i];
            const std::string geometry = std::to_string(m.width) + "/" + std::to_string(m.width / 4) + "x" +
                                         std::to_string(m.height) + "/" + std::to_string(m.height / 4) + "+" +
                                         std::to_string(m.x) + "+" + std::to_string(m.y);
            const TestSupport::ProgramRun set = TestSupport::runProgram(
                {"xrandr", "--setmonitor", "M" + std::to_string(i), geometry, i == 0 ? "screen" : "none"});
            if (set.status != 0)
                return ::testing::AssertionFailure()
                       << "xrandr --setmonitor " << geometry << ": " << set.errors;
        }
        const std::string now = TestSupport::runProgram({"xrandr", "--listmonitors"}).output;
        if (now.find("Monitors: " + std::to_string(monitors.size())) == std::string::npos)
            return ::testing::AssertionFailure() << "the monitors were not set:\n" << now;
        return ::testing::AssertionSuccess();
    }

    // The window manager with a home of its own, awaited until it has
    // marked the root (xprop -spy reports the property as it is set):
    // openbox through its startup command, metacity once it names its check
    // window, which it does when it manages the screen.
    ::testing::AssertionResult startWindowManager(const std::string& name) {
        const std::filesystem::path home = m_home.root() / "wm-home";
        std::error_code ignored;
        std::filesystem::create_directories(home, ignored);
        std::vector<std::string> variables{"DISPLAY=" + m_display, "HOME=" + home.string(),
                                           "PATH=" +
                                               std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
        std::vector<char*> environment = argvOf(variables);
        int spy[2];
        if (::pipe2(spy, O_CLOEXEC) != 0)
            return ::testing::AssertionFailure() << "no pipe";
        // Every property of the root, then each one as it changes (a spy on
        // one name alone would look for an atom not made yet).
        pid_t watcher = spawn({"xprop", "-root", "-spy"}, environ, -1, spy[1]);
        ::close(spy[1]);
        // The startup command runs once openbox handles requests: its check
        // window is named earlier, and a window mapped between the two is
        // never managed.
        const bool openbox = name == "openbox";
        const std::string mark =
            openbox ? "_TEST_WM_READY(STRING) = \"ready\"" : "_NET_SUPPORTING_WM_CHECK(WINDOW): window id";
        m_windowManager =
            openbox ? spawn({"openbox", "--startup", "xprop -root -f _TEST_WM_READY 8s -set _TEST_WM_READY ready"},
                            environment.data())
                    : spawn({name}, environment.data());
        const std::string said = readUntil(spy[0], mark, std::chrono::seconds(60));
        ::close(spy[0]);
        if (watcher > 0) {
            ::kill(watcher, SIGTERM);
            ::waitpid(watcher, nullptr, 0);
        }
        if (m_windowManager <= 0 || said.find(mark) == std::string::npos)
            return ::testing::AssertionFailure() << name << " did not take the screen: "
                                                 << said.substr(said.size() > 400 ? said.size() - 400 : 0);
        return ::testing::AssertionSuccess();
    }

    // The body on a thread of its own, whose connection goes to the display
    // and ends with it.
    static void onUiThread(const std::function<void(UiThread&)>& body) {
        std::thread thread([&body] {
            UiThread here;
            ASSERT_TRUE(here.windows) << "cannot open the display";
            body(here);
        });
        thread.join();
    }

    std::optional<std::string> m_savedDisplay;
    std::string m_display;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    TempSettingsHome m_home;
};

struct Setting {
    const char* name;
    const Layout& layout;
    bool windowManager;
};

const Setting kSettings[] = {
    {"two monitors without a window manager", kTwins, false},
    {"two monitors under openbox", kTwins, true},
    {"a smaller second monitor without a window manager", kMixed, false},
    {"a smaller second monitor under openbox", kMixed, true},
};

// A box and a chooser open on their owner's monitor, centred there: never
// across the seam, never on the other monitor.
TEST_F(MonitorsOnX, ABoxAndTheChooserOpenCentredOnTheirOwnersMonitor) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        ASSERT_TRUE(startDisplay(setting.layout, setting.windowManager));
        onUiThread([&](UiThread& here) {
            for (std::size_t m = 0; m < setting.layout.monitors.size(); ++m) {
                const ScreenRect& monitor = setting.layout.monitors[m];
                SCOPED_TRACE("owner on monitor " + std::to_string(m));
                const std::unique_ptr<NativeHostWindow> owner =
                    here.open("Owner", UI::Rect(monitor.x + 100, monitor.x + 499, 200, 499));
                ASSERT_TRUE(owner) << "the owner's window was never shown";

                UI::Native::MessageBoxRequest box;
                box.owner = owner->nativeWindow();
                box.caption = String("Console Commands List");
                box.text =
                    String("Type \"help <command>\" for more information on a command:\nhelp\nparampanel");
                const std::optional<Place> boxPlace =
                    here.placeOfModal(box.caption, false, [&] { UI::Native::runMessageBox(box); });

                UI::Native::FileDialogRequest chooser;
                chooser.kind = UI::Native::FileDialogKind::Save;
                chooser.owner = owner->nativeWindow();
                chooser.title = String("Export Parameters");
                chooser.initialFolder = String(m_home.root().string().c_str());
                const std::optional<Place> chooserPlace =
                    here.placeOfModal(chooser.title, false, [&] { UI::Native::FileChooser::run(chooser); });

                for (const auto& [what, place] :
                     {std::pair{"box", boxPlace}, std::pair{"chooser", chooserPlace}}) {
                    ASSERT_TRUE(place) << "the " << what << " never had the keyboard";
                    EXPECT_TRUE(inside(*place, monitor)) << "the " << what << " at " << *place;
                    // A window manager may set the frame's corner where the
                    // window's was asked for: the title bar's height off.
                    const int slack = setting.windowManager ? 40 : 1;
                    EXPECT_LE(std::abs(2 * place->x + place->width - (2 * monitor.x + monitor.width)),
                              2 * slack)
                        << "the " << what << " at " << *place;
                    EXPECT_LE(std::abs(2 * place->y + place->height - (2 * monitor.y + monitor.height)),
                              2 * slack)
                        << "the " << what << " at " << *place;
                }
            }
        });
        stopDisplay();
    }
}

// A tall menu opened low on the smaller monitor rises to stay on it, where
// the screen below that monitor's foot shows nothing; one opened close to
// the seam stays on the monitor it was opened on.
TEST_F(MonitorsOnX, AMenuStaysInsideTheMonitorOfItsAnchor) {
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
        ASSERT_TRUE(startDisplay(kMixed, windowManager));
        onUiThread([&](UiThread& here) {
            const ScreenRect smaller = kMixed.monitors[1];
            const std::unique_ptr<NativeHostWindow> owner =
                here.open("Owner", UI::Rect(smaller.x + 100, smaller.x + 699, 300, 899));
            ASSERT_TRUE(owner) << "the owner's window was never shown";
            UI::Native::NativePopupMenu menu;
            for (int row = 0; row < 40; ++row)
                menu.addItem(false, String(("Option " + std::to_string(row)).c_str()), false, 0, 0, nullptr,
                             {}, {}, nullptr);
            const struct {
                const char* name;
                UI::Point at;
                const ScreenRect& monitor;
            } cases[] = {
                {"low on the smaller monitor", UI::Point{smaller.x + 200, 413}, smaller},
                {"at the seam, from the larger monitor", UI::Point{smaller.x - 20, 100}, kMixed.monitors[0]},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                const std::optional<Place> place = here.placeOfModal(
                    String("Popup Menu"), true, [&] { menu.track(owner->nativeWindow(), c.at); });
                ASSERT_TRUE(place) << "the menu never had the keyboard";
                EXPECT_TRUE(inside(*place, c.monitor)) << "the menu at " << *place;
            }
        });
        stopDisplay();
    }
}

// A window opens at its saved place fitted to the monitor it was on; one
// saved on no monitor now comes to the nearest one.
TEST_F(MonitorsOnX, ARestoredWindowFitsTheMonitorItWasOnOrTheNearest) {
    const ScreenRect smaller = kMixed.monitors[1];
    const struct {
        const char* name;
        const char* saved;
        UI::Rect expected;
    } cases[] = {
        {"reaching below the smaller monitor's foot", "[(2200,600)-(2799,1099) 600x500]",
         UI::Rect(2200, 2799, 524, 1023)},
        {"below the smaller monitor, on no monitor", "[(2300,1040)-(2699,1339) 400x300]",
         UI::Rect(2300, 2699, 724, 1023)},
        {"right of the screen, nearest the smaller monitor", "[(3500,100)-(3899,399) 400x300]",
         UI::Rect(2800, 3199, 100, 399)},
        {"on the larger monitor, across its foot", "[(300,900)-(699,1199) 400x300]",
         UI::Rect(300, 699, 780, 1079)},
    };
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
        ASSERT_TRUE(startDisplay(kMixed, windowManager));
        onUiThread([&](UiThread& here) {
            const auto settings = std::make_shared<Util::ConfigFile>(String("Quorlan/Monitor Tests"));
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                ASSERT_TRUE(
                    settings->setString(String("HostWindowGeometry/Restored.Geometry"), String(c.saved)));
                auto window = std::make_unique<NativeHostWindow>(here.canvas, String("Restored"), nullptr,
                                                                 settings, here.windows);
                bool mapped = false;
                const Trackable lifetime;
                window->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
                window->createWithSavedGeometry(0, 0, String("Restored"), UI::Rect(10, 409, 10, 309), false,
                                                true, kResizable, false, true);
                ASSERT_TRUE(here.pumpUntil([&] { return mapped && here.settled(*window); }))
                    << "the window was never shown";
                const Place place = placeOf(window->nativeWindow());
                EXPECT_TRUE(inside(place, c.expected.left >= smaller.x ? smaller : kMixed.monitors[0]))
                    << "at " << place;
                if (!windowManager) {
                    EXPECT_EQ(place.x, c.expected.left) << place;
                    EXPECT_EQ(place.y, c.expected.top) << place;
                }
                window->destroyNativeWindow();
            }
        });
        stopDisplay();
    }
}

// The monitors are read again once the server says they changed: a place
// asked for after the change is on the new layout's monitor.
TEST_F(MonitorsOnX, AChangeOfMonitorsIsSeenWhenTheServerTellsOfIt) {
    ASSERT_TRUE(startDisplay(kTwins, false));
    onUiThread([&](UiThread& here) {
        ASSERT_EQ(here.windows->monitors().size(), 2u);
        const std::vector<ScreenRect> thirds{
            {0, 0, 1280, 1080}, {1280, 0, 1280, 1080}, {2560, 0, 1280, 1080}};
        ASSERT_TRUE(setMonitors(thirds));
        EXPECT_TRUE(here.pumpUntil([&] { return here.windows->monitors().size() == 3; }))
            << "the connection kept the monitors it read first";
        const UI::Rect area =
            UI::Native::PlatformSupport::current().workAreaOfRect(UI::Rect(1300, 1399, 10, 109));
        EXPECT_EQ(area.toString().toStdString(), UI::Rect(1280, 2559, 0, 1079).toString().toStdString());
    });
}

// A text entry opened over a field of a window that crosses the seam of two
// monitors stays over its field, in its window, whole: a child window is
// clipped by its parent, never fitted to a monitor. The design aid's field
// (200 wide) and the console prompt (150 wide, at frame point (100, 10)).
TEST_F(MonitorsOnX, ATextEntryStaysOverItsFieldWhereItsWindowCrossesASeam) {
    const struct {
        const char* name;
        int ownerLeft;
        UI::Point at;
        int width;
    } cases[] = {
        {"a field of the design aid, its centre right of the seam", 1820, UI::Point{150, 40}, 200},
        {"a field of the design aid, its centre left of the seam", 1700, UI::Point{150, 40}, 200},
        {"the console prompt", 1815, UI::Point{100, 10}, 150},
    };
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
        ASSERT_TRUE(startDisplay(kTwins, windowManager));
        onUiThread([&](UiThread& here) {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                // Placed where asked, across the seam, as a window dragged
                // there is.
                const std::unique_ptr<NativeHostWindow> owner =
                    here.open("Owner", UI::Rect(c.ownerLeft, c.ownerLeft + 399, 300, 499), false);
                ASSERT_TRUE(owner) << "the owner's window was never shown";
                const Place client = placeOf(owner->nativeWindow());
                ASSERT_LT(client.x + c.at.x - c.width / 2, 1920) << "the owner at " << client;
                ASSERT_GT(client.x + c.at.x + c.width / 2, 1920) << "the owner at " << client;
                String text("text");
                const std::optional<Place> entry = here.placeOfModal(String("Text Entry"), true, [&] {
                    UI::Native::TextEntryPopup::runText(*owner->frame(), c.at, text, c.width, 0);
                });
                ASSERT_TRUE(entry) << "the entry never had the keyboard";
                EXPECT_EQ(entry->x, client.x + c.at.x - c.width / 2) << "the entry at " << *entry;
                EXPECT_EQ(entry->y, client.y + c.at.y - UI::Native::TextEntryPopup::kHeight / 2)
                    << "the entry at " << *entry;
                EXPECT_EQ(entry->width, c.width) << "the entry at " << *entry;
            }
        });
        stopDisplay();
    }
}

// A window whose click (a press and a release, as a user makes it, through
// the X server's test extension) opens a box or a chooser.
class ClickOpens final : public UI::Window {
public:
    ClickOpens(UI::Frame& frame, std::function<void()> action)
        : UI::Window(frame, nullptr, String("Click Opens"))
        , m_action(std::move(action)) {}

    bool leftButtonDown(UI::Point, std::uint32_t) override {
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

// Without a window manager to give it the keyboard, a box or a chooser that
// a click opens takes it once it is mapped: Return answers the box with its
// default button and Escape cancels the chooser, as they do when a line of
// the console opens them.
TEST_F(MonitorsOnX, ABoxOrAChooserOpenedByAClickTakesTheKeyboardWithoutAWindowManager) {
    ASSERT_TRUE(startDisplay(kTwins, false));
    onUiThread([&](UiThread& here) {
        const std::unique_ptr<NativeHostWindow> owner = here.open("Owner", UI::Rect(100, 499, 200, 499));
        ASSERT_TRUE(owner) << "the owner's window was never shown";
        const struct {
            const char* title;
            const char* key;
            std::function<bool()> open;
        } cases[] = {
            {"Unable to Launch Help", "Return",
             [&] {
                 UI::Native::MessageBoxRequest box;
                 box.owner = owner->nativeWindow();
                 box.caption = String("Unable to Launch Help");
                 box.text = String("The help is not installed.");
                 box.buttons = UI::Native::MessageButtons::YesNo;
                 return UI::Native::runMessageBox(box) == UI::Native::AnswerYes;
             }},
            {"Select Resource Directory", "Escape",
             [&] {
                 UI::Native::FileDialogRequest chooser;
                 chooser.kind = UI::Native::FileDialogKind::Folder;
                 chooser.owner = owner->nativeWindow();
                 chooser.title = String("Select Resource Directory");
                 chooser.initialFolder = String(m_home.root().string().c_str());
                 return !UI::Native::FileChooser::run(chooser).confirmed;
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.title);
            bool answered = false;
            bool opened = false;
            auto* clickable = new ClickOpens(*owner->frame(), [&] {
                opened = true;
                answered = c.open();
            });
            clickable->setGeometry(0, 0, 400, 300);
            clickable->show();
            // The key goes to whatever has the keyboard; once the box has
            // it, it answers. At the bound the box is closed unanswered.
            bool keyed = false;
            bool forced = false;
            const std::uint64_t deadline = here.loop->nowMs() + 20000;
            const auto watch = here.loop->addTimer(10, [&] {
                if (keyed || forced)
                    return;
                NativeHostWindow* focused =
                    NativeHostWindow::fromNativeWindow(here.windows->focusedWindow());
                if (focused && focused->title() == String(c.title)) {
                    keyed = true;
                    TestSupport::runProgram({"xdotool", "key", c.key});
                } else if (here.loop->nowMs() >= deadline) {
                    forced = true;
                    for (NativeHostWindow* window : NativeHostWindow::openWindows())
                        if (window->title() == String(c.title))
                            window->requestClose();
                }
            });
            const Place client = placeOf(owner->nativeWindow());
            TestSupport::runProgram({"xdotool", "mousemove", std::to_string(client.x + 50),
                                     std::to_string(client.y + 50), "click", "1"});
            here.pumpUntil([&] { return answered || forced; });
            here.loop->removeTimer(watch);
            EXPECT_TRUE(opened) << "the click never reached the window";
            EXPECT_FALSE(forced) << "the " << c.title << " never had the keyboard";
            EXPECT_TRUE(answered) << c.key << " did not answer the " << c.title;
            delete clickable;
        }
    });
}

// A window saved maximized on a monitor that is gone opens maximized on the
// monitor left; restored, its frame, title bar included, is inside that
// monitor, where the title bar can be grabbed.
TEST_F(MonitorsOnX, AWindowSavedMaximizedOnAGoneMonitorRestoresWithItsFrameOnTheMonitorLeft) {
    const ScreenRect monitor = kOneLeft.monitors[0];
    for (const char* manager : {"openbox", "metacity"}) {
        SCOPED_TRACE(manager);
        ASSERT_TRUE(startDisplay(kOneLeft, manager));
        onUiThread([&](UiThread& here) {
            const auto settings = std::make_shared<Util::ConfigFile>(String("Quorlan/Monitor Tests"));
            ASSERT_TRUE(settings->setString(String("HostWindowGeometry/Panel.Geometry"),
                                            String("[(2200,20)-(3049,619) 850x600]")));
            ASSERT_TRUE(settings->setBool(String("HostWindowGeometry/Panel.Maximized"), true));
            auto window =
                std::make_unique<NativeHostWindow>(here.canvas, String("Panel"), nullptr, settings, here.windows);
            bool mapped = false;
            const Trackable lifetime;
            window->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
            window->createWithSavedGeometry(0, 0, String("Panel"), UI::Rect(10, 409, 10, 309), false, true,
                                            kResizable, false, true);
            const auto native = window->nativeWindow();
            const auto maximized = [&] {
                const auto state = here.windows->managedState(native);
                return state && state->maximized;
            };
            ASSERT_TRUE(here.pumpUntil([&] { return mapped && maximized() && here.windows->frameExtents(native); }))
                << "the window was never shown maximized";
            TestSupport::runProgram({"wmctrl", "-i", "-r", std::to_string(native), "-b",
                                     "remove,maximized_vert,maximized_horz"});
            // Restored, and then wherever the window goes next.
            here.pumpUntil(
                [&] { return !maximized() && here.settled(*window) && inside(frameOf(here, native), monitor); });
            EXPECT_FALSE(maximized()) << "the window stayed maximized";
            EXPECT_TRUE(inside(frameOf(here, native), monitor))
                << manager << ": restored, its frame is at " << frameOf(here, native) << ", the window at "
                << placeOf(native) << ", its place known as "
                << window->windowRect().toString().toStdString();
            window->destroyNativeWindow();
        });
        stopDisplay();
    }
}

// After a box was shown, a window saved partly off the screen is fitted with
// the frame the manager gives it, not the box's: the whole frame is on the
// screen. openbox frames a box without a grip at its foot, icewm with
// thinner borders all round.
TEST_F(MonitorsOnX, AWindowIsFittedWithItsOwnFrameAfterABox) {
    const ScreenRect screen = kLaptop.monitors[0];
    const struct {
        const char* manager;
        const char* saved;
    } cases[] = {
        {"openbox", "[(300,500)-(1149,1099) 850x600]"},
        {"icewm", "[(300,-200)-(1149,399) 850x600]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.manager) + ", saved at " + c.saved);
        ASSERT_TRUE(startDisplay(kLaptop, c.manager));
        onUiThread([&](UiThread& here) {
            UI::Native::MessageBoxRequest box;
            box.caption = String("Console Commands List");
            box.text = String("Type \"help <command>\" for more information on a command:\nhelp\nparampanel");
            ASSERT_TRUE(here.placeOfModal(box.caption, false, [&] { UI::Native::runMessageBox(box); }))
                << "the box never had the keyboard";

            const auto settings = std::make_shared<Util::ConfigFile>(String("Quorlan/Monitor Tests"));
            ASSERT_TRUE(settings->setString(String("HostWindowGeometry/Panel.Geometry"), String(c.saved)));
            auto window =
                std::make_unique<NativeHostWindow>(here.canvas, String("Panel"), nullptr, settings, here.windows);
            bool mapped = false;
            const Trackable lifetime;
            window->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
            window->createWithSavedGeometry(0, 0, String("Panel"), UI::Rect(10, 409, 10, 309), false, true,
                                            kResizable, false, true);
            const auto native = window->nativeWindow();
            here.pumpUntil([&] { return mapped && here.settled(*window) && inside(frameOf(here, native), screen); });
            EXPECT_TRUE(inside(frameOf(here, native), screen)) << "its frame is at " << frameOf(here, native);
            window->destroyNativeWindow();
        });
        stopDisplay();
    }
}

} // namespace
