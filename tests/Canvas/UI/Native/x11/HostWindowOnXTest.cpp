#include "XDisplayFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/dialogs/Screenshot.h"
#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/KeyboardMessageHandler.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "kvbase/util/Clipboard.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/Trackable.h"
#include "params/UI/CoordinateRange.h"
#include "platform/ClipboardBackend.h"
#include "platform/FontEngine.h"
#include "support/FontFixtures.h"
#include "support/KeyboardLayoutScope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using UI::Native::NativeHostWindow;
using UI::Native::WindowStyleFlags;

using XTest::kResizable;

// What the frame was given: mouse events before any window sees them.
struct MouseSeen {
    std::int32_t kind;
    std::uint32_t flags;
    std::int32_t wheel;
};

class RecordingFrame : public UI::Frame {
public:
    RecordingFrame(UI::Canvas& canvas, const UI::Rect& rect)
        : Frame(canvas, UI::Point{}, String("Recording Frame"), rect) {}
    bool preDispatchMouse(std::int32_t kind, UI::Point, std::uint32_t flags, std::int32_t wheel) override {
        if (kind != 6)
            mice.push_back({kind, flags, wheel});
        return false;
    }
    std::vector<MouseSeen> mice;
};

// The key messages as the frame's pre handler sees them: kind and key code
// (a character's code point for kind 2).
class RecordingKeys : public UI::KeyboardMessageHandler {
public:
    bool handleKeyboardMessage(std::int32_t, std::int32_t kind, std::uint32_t key, std::uint8_t, std::uint8_t,
                               bool, bool& forward) override {
        forward = false;
        keys.emplace_back(kind, key);
        return false;
    }
    bool saw(std::int32_t kind, std::uint32_t key) const {
        return std::find(keys.begin(), keys.end(), std::make_pair(kind, key)) != keys.end();
    }
    std::vector<std::pair<std::int32_t, std::uint32_t>> keys;
};

std::string seenKeys(const RecordingKeys& keys) {
    std::string text = "seen:";
    for (const auto& [kind, key] : keys.keys)
        text += " " + std::to_string(kind) + "/" + std::to_string(key);
    return text;
}

class HostWindowOnX : public XTest::XDisplayFixture {
protected:
    // The last keycode that no key symbol uses.
    static std::string spareKeycode() {
        std::string free;
        std::istringstream lines(output("xmodmap -pke"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string keycode, number, equals, symbol;
            if (words >> keycode >> number >> equals && keycode == "keycode" && equals == "=" && !(words >> symbol))
                free = number;
        }
        return free;
    }

    // A top-level host window at (0, 0), shown and mapped; one that saves
    // its geometry when `remembered`.
    std::unique_ptr<NativeHostWindow> open(const UI::Rect& rect, std::unique_ptr<UI::Frame> frame = nullptr,
                                           const String& name = String("X Test"), bool remembered = false) {
        auto window = std::make_unique<NativeHostWindow>(*canvas, name, std::move(frame), settings, system);
        bool mapped = false;
        const Trackable lifetime;
        window->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        if (remembered)
            window->createWithSavedGeometry(0, 0, name, rect, false, true, kResizable, false, false);
        else
            window->create(0, 0, name, rect, false, true, kResizable, false);
        EXPECT_NE(window->nativeWindow(), 0u);
        EXPECT_TRUE(pumpUntil([&mapped] { return mapped; }));
        return window;
    }

    std::shared_ptr<Util::ConfigFile> settings = std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
};

TEST_F(HostWindowOnX, KeysAndButtonsReachTheFrameAsTheWindowProceduresMessages) {
    auto owned = std::make_unique<RecordingFrame>(*canvas, UI::Rect(0, 199, 0, 99));
    RecordingFrame* frame = owned.get();
    auto window = open(UI::Rect(0, 199, 0, 99), std::move(owned));
    RecordingKeys keys;
    window->setKeyboardHandlers(&keys, nullptr);
    const std::string id = idText(window->nativeWindow());
    ASSERT_TRUE(run("xdotool windowfocus --sync " + id));
    // "é" on a key of its own: xdotool would otherwise map a spare key for
    // the moment of the press and map it back before the event is read.
    const std::string spare = spareKeycode();
    ASSERT_FALSE(spare.empty()) << "no free keycode";
    ASSERT_TRUE(run("xmodmap -e 'keycode " + spare + " = eacute'"));
    Util::ScopeExit unmap([&spare] { run("xmodmap -e 'keycode " + spare + " ='"); });

    struct KeyCase {
        const char* keys;
        std::int32_t kind;
        std::uint32_t code;
    };
    const KeyCase keyCases[] = {
        {"Tab", 0, 9},
        {"KP_Enter", 0, 4096},
        {"Return", 0, 13},
        {"Left", 0, 37},
        {"Down", 0, 40},
        // A typed character arrives whole, as its code point.
        {"eacute", 2, 0xE9},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(run(std::string("xdotool key --clearmodifiers ") + c.keys));
        EXPECT_TRUE(pumpUntil([&] { return keys.saw(c.kind, c.code); }, 20)) << seenKeys(keys);
    }

    struct ButtonCase {
        const char* command;
        std::int32_t kind;
        std::int32_t wheel;
    };
    const ButtonCase buttonCases[] = {
        {"click 4", 7, 120},
        {"click 5", 7, -120},
        {"click --repeat 2 --delay 40 1", 2, 0},
        {"click 3", 3, 0},
    };
    ASSERT_TRUE(run("xdotool mousemove --window " + id + " 50 40"));
    for (const ButtonCase& c : buttonCases) {
        SCOPED_TRACE(c.command);
        frame->mice.clear();
        ASSERT_TRUE(run(std::string("xdotool ") + c.command));
        EXPECT_TRUE(pumpUntil([&] {
            return std::any_of(frame->mice.begin(), frame->mice.end(),
                               [&](const MouseSeen& m) { return m.kind == c.kind && m.wheel == c.wheel; });
        }));
    }
}

// Keys as users' layouts give them, pressed by their key codes through XTEST
// (TestSupport::KeyboardLayoutScope::pressCommand). A keypad key follows Num Lock; AltGr types
// and is no Alt (no VK_MENU, and its characters come as WM_CHAR); a letter
// key is its Latin letter in any layout, also where no group has one.
TEST_F(HostWindowOnX, KeysFollowTheLayoutNumLockAndAltGr) {
    using namespace UI::Native::Msg;
    using Seen = std::pair<std::int32_t, std::uint32_t>;
    auto window = open(UI::Rect(0, 199, 0, 99));
    RecordingKeys keys;
    window->setKeyboardHandlers(&keys, nullptr);
    const TestSupport::KeyboardLayoutScope keyboard;
    ASSERT_TRUE(run("xdotool windowfocus --sync " + idText(window->nativeWindow())));

    // The evdev key codes of the test display's keyboard.
    struct Case {
        const char* layout;
        bool numLock;
        const char* keys;
        std::vector<Seen> seen;
        std::vector<Seen> notSeen;
    };
    const Case cases[] = {
        {"ru", false, "+37 55 -37", {{0, 'V'}}, {}},
        {"us",
         true,
         "79 83",
         {{0, VK_NUMPAD0 + 7}, {2, '7'}, {0, VK_NUMPAD0 + 4}, {2, '4'}},
         {{0, VK_HOME}, {0, VK_LEFT}}},
        {"us", false, "79 83", {{0, VK_HOME}, {0, VK_LEFT}}, {{2, '7'}, {2, '4'}}},
        // Shift turns Num Lock round, as the keypad's type says.
        {"us", true, "+50 79 -50", {{0, VK_HOME}}, {{2, '7'}}},
        {"us", true, "91", {{0, VK_DECIMAL}, {2, '.'}}, {{0, VK_DELETE}}},
        {"us", false, "91", {{0, VK_DELETE}}, {{2, '.'}}},
        {"de", true, "91", {{0, VK_DECIMAL}, {2, ','}}, {{0, VK_DELETE}}},
        {"de", false, "+108 24 -108", {{2, '@'}}, {{0, VK_MENU}}},
        {"tr", false, "+108 24 -108", {{2, '@'}}, {{0, VK_MENU}}},
        {"gr", false, "+37 55 54 -37", {{0, 'V'}, {0, 'C'}}, {}},
        {"il", false, "+37 55 -37", {{0, 'V'}}, {}},
        // AZERTY (a new layout: what was read of the others is forgotten):
        // AltGr with the key of "à" types "@"; Ctrl with the key where
        // QWERTY has Q is Ctrl+A.
        {"fr", false, "+108 19 -108 +37 24 -37", {{2, '@'}, {0, 'A'}}, {{0, VK_MENU}, {0, 'Q'}}},
        // The Latin letter of another group of the layout.
        {"ru,us", false, "+37 55 -37", {{0, 'V'}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.numLock ? " with Num Lock: " : ": ") + c.keys);
        ASSERT_TRUE(keyboard.use(c.layout));
        ASSERT_TRUE(keyboard.setNumLock(c.numLock));
        keys.keys.clear();
        // F12 after the keys: once it is seen, so is all that came before.
        ASSERT_TRUE(run(keyboard.pressCommand(std::string(c.keys) + " 96")));
        ASSERT_TRUE(pumpUntil([&] { return keys.saw(0, VK_F1 + 11); })) << seenKeys(keys);
        for (const Seen& s : c.seen)
            EXPECT_TRUE(keys.saw(s.first, s.second)) << s.first << "/" << s.second << " " << seenKeys(keys);
        for (const Seen& s : c.notSeen)
            EXPECT_FALSE(keys.saw(s.first, s.second)) << s.first << "/" << s.second << " " << seenKeys(keys);
    }
}

// Alt held is the Alt modifier, whatever the key's other groups have there:
// with US and German layouts, the right Alt key is Alt in the first group
// and AltGr in the second (Scroll Lock switches).
TEST_F(HostWindowOnX, AltGrHeldIsNoAltInAnyGroup) {
    const TestSupport::KeyboardLayoutScope keyboard;
    ASSERT_TRUE(keyboard.use("us,de", "grp:sclk_toggle"));
    struct Case {
        const char* keys;
        bool alt;
    };
    const Case cases[] = {
        {"+108", true},
        {"-108 78 +108", false},
        {"-108 +64", true},
        {"-64 78", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(run(keyboard.pressCommand(c.keys)));
        EXPECT_EQ(system->keyboardState().alt, c.alt);
    }
}

// The design switch reads the keys held at the moment it is handled: they
// are held down until the frame has seen the D.
TEST_F(HostWindowOnX, CtrlShiftAltDTogglesTheDesignSwitch) {
    auto window = open(UI::Rect(0, 199, 0, 99));
    RecordingKeys keys;
    window->setKeyboardHandlers(&keys, nullptr);
    ASSERT_TRUE(run("xdotool windowfocus --sync " + idText(window->nativeWindow())));
    const bool before = canvas->designToggle();
    ASSERT_TRUE(run("xdotool keydown ctrl+shift+alt+d"));
    EXPECT_TRUE(pumpUntil([&] { return keys.saw(0, 'D'); }));
    ASSERT_TRUE(run("xdotool keyup ctrl+shift+alt+d"));
    EXPECT_NE(canvas->designToggle(), before);
}

// What the X server shows is the frame's surface, pixel for pixel, through
// OpenGL and through the image copy alike. The test display is local with
// MIT-SHM, where the image copy is chosen unless GL is asked for.
class Presentation : public HostWindowOnX, public ::testing::WithParamInterface<bool> {};

TEST_P(Presentation, TheWindowShowsTheFramesSurface) {
    ::setenv(GetParam() ? "KV_PRESENT_WITHOUT_GL" : "KV_PRESENT_WITH_GL", "1", 1);
    auto window = open(UI::Rect(0, 159, 0, 99));
    ::unsetenv("KV_PRESENT_WITHOUT_GL");
    ::unsetenv("KV_PRESENT_WITH_GL");
    UI::Frame* frame = window->frame();
    auto* surface = dynamic_cast<UI::MemoryDrawContext*>(frame->drawContext());
    ASSERT_NE(surface, nullptr);
    surface->resize(frame->size(), 1.0f);
    // A picture whose every row and column differ, so that a shift, a flip
    // or a swapped channel shows.
    surface->drawRect(UI::Rect(0, 159, 0, 99), UI::DrawContext::DrawMode::Fill, 0xFF204060u, 255);
    surface->drawRect(UI::Rect(10, 39, 5, 24), UI::DrawContext::DrawMode::Fill, 0xFFFF0000u, 255);
    surface->drawRect(UI::Rect(100, 159, 60, 99), UI::DrawContext::DrawMode::Fill, 0xFF00C0FFu, 255);
    surface->drawRect(UI::Rect(0, 0, 0, 99), UI::DrawContext::DrawMode::Fill, 0xFFFFFFFFu, 255);
    const std::shared_ptr<UI::DIBits> expected = surface->snapshot();
    ASSERT_TRUE(expected);

    window->deliver({UI::Native::Msg::WM_PAINT, 0, 0, UI::Rect(0, 160, 0, 100)});
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const auto sameAsSurface = [&] {
        system->flush();
        if (!system->readPixels(window->nativeWindow(), pixels, width, height) || width != 160 || height != 100)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[y * width + x] != (expected->pixel(x, y) | 0xFF000000u))
                    return false;
        return true;
    };
    EXPECT_TRUE(pumpUntil(sameAsSurface));
}

INSTANTIATE_TEST_SUITE_P(GLAndImageCopy, Presentation, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ImageCopy" : "OpenGL"; });

TEST_F(HostWindowOnX, ATopLevelWindowRemembersItsGeometryAndComesBackInsideTheScreen) {
    const String key("HostWindowGeometry/Remembered.Geometry");
    {
        NativeHostWindow window(*canvas, String("Remembered"), nullptr, settings, system);
        window.createWithSavedGeometry(0, 0, String("Remembered"), UI::Rect(10, 409, 20, 319), false, true,
                                       kResizable, false, true);
        ASSERT_NE(window.nativeWindow(), 0u);
        window.destroyNativeWindow();
    }
    EXPECT_EQ(settings->getString(key, String()), String("[(10,20)-(409,319) 400x300]"));

    const Platform::ScreenRect area = system->workArea();
    ASSERT_GT(area.width, 0);
    // 176 pixels wider than the area.
    settings->setString(key, String("[(100,10)-(%1,309) %2x300]").arg(area.width + 275).arg(area.width + 176));
    NativeHostWindow window(*canvas, String("Remembered"), nullptr, settings, system);
    window.createWithSavedGeometry(0, 0, String("Remembered"), UI::Rect(10, 409, 20, 319), false, true, kResizable,
                                   false, true);
    ASSERT_NE(window.nativeWindow(), 0u);
    EXPECT_EQ(window.windowRect(), UI::Rect(area.x, area.x + area.width - 1, 10, 309));
    const std::string info = output("xwininfo -id " + idText(window.nativeWindow()));
    EXPECT_NE(info.find("Width: " + std::to_string(area.width)), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left X:  " + std::to_string(area.x)), std::string::npos) << info;
}

// Stored geometry is outside input (the parameter panel, the design aid and
// the palette editor all open through here): a rectangle at the ends of the
// int range is pulled into the coordinate range before any arithmetic, and
// the window opens inside the work area.
TEST_F(HostWindowOnX, StoredGeometryAtTheEndsOfTheIntRangeOpensInsideTheWorkArea) {
    const Platform::ScreenRect area = system->workArea();
    ASSERT_GT(area.width, 400);
    ASSERT_GT(area.height, 300);
    const int right = area.x + area.width - 1;
    const int bottom = area.y + area.height - 1;
    struct Case {
        const char* stored;
        bool fixedSize;
        UI::Rect expected;
    };
    const Case cases[] = {
        {"[(-2147483648,-2147483648)-(-2147483549,-2147483549) 100x100]", false,
         UI::Rect(area.x, area.x + 99, area.y, area.y + 99)},
        {"[(2147483547,2147483547)-(2147483646,2147483646) 100x100]", false,
         UI::Rect(right - 99, right, bottom - 99, bottom)},
        {"[(-2147483648,0)-(-2,99) 2147483647x100]", false, UI::Rect(area.x, right, area.y, area.y + 99)},
        // A window of fixed size keeps the stored corner and the default size.
        {"[(2147483547,2147483547)-(2147483646,2147483646) 100x100]", true,
         UI::Rect(right - 399, right, bottom - 299, bottom)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        settings->setString(String("HostWindowGeometry/Far.Geometry"), String(c.stored));
        NativeHostWindow window(*canvas, String("Far"), nullptr, settings, system);
        window.createWithSavedGeometry(0, 0, String("Far"), UI::Rect(10, 409, 20, 319), false, false,
                                       kResizable, c.fixedSize, true);
        ASSERT_NE(window.nativeWindow(), 0u);
        EXPECT_EQ(window.windowRect(), c.expected);
        EXPECT_EQ(window.frame()->size(), (UI::Size{int(c.expected.width()), int(c.expected.height())}));
    }
}

// The host or a widget may ask for any rectangle: the host window keeps it
// in the coordinate range, and the window system cuts it to the sizes its
// protocol carries (Xlib would keep only the low 16 bits).
TEST_F(HostWindowOnX, ARectangleAtTheEndsOfTheIntRangeIsCutToWhatTheServerMakes) {
    NativeHostWindow window(*canvas, String("Far"), nullptr, settings, system);
    window.create(0, 0, String("Far"), UI::Rect(10, 409, 20, 319), false, false, kResizable, false);
    ASSERT_NE(window.nativeWindow(), 0u);
    window.setWindowRect(UI::Rect(0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), -1));
    EXPECT_EQ(window.windowRect(), UI::Rect(0, UI::kCoordinateLimit - 1, -UI::kCoordinateLimit, -1));
    EXPECT_EQ(window.frame()->size(), (UI::Size{UI::kCoordinateLimit, UI::kCoordinateLimit}));
    const std::optional<Platform::ScreenRect> server = system->geometry(window.nativeWindow());
    ASSERT_TRUE(server);
    EXPECT_EQ(server->x, 0);
    EXPECT_EQ(server->y, -32768);
    EXPECT_EQ(server->width, 32767);
    EXPECT_EQ(server->height, 32767);
}

// Any client may send a window a ConfigureNotify (XSendEvent) with any size.
// The window takes its place from one, as window managers tell a moved
// window its place that way, but its size only from the server: the frame
// and the picture behind it keep theirs.
TEST_F(HostWindowOnX, AConfigureNotifyFromAnotherClientNeverResizesTheWindow) {
    auto window = open(UI::Rect(0, 159, 0, 99));
    const char* data = std::getenv("KV_TEST_DATA");
    const std::string script = std::string(data ? data : "tests/data") + "/x11/send_configure.py";
    const struct {
        int x;
        int y;
        int size;
    } forged[] = {{123, 45, 32767}, {7, 9, 65535}};
    for (const auto& f : forged) {
        SCOPED_TRACE(f.size);
        const std::string sent = output("/usr/bin/python3 " + script + " " + idText(window->nativeWindow()) +
                                        " " + std::to_string(f.x) + " " + std::to_string(f.y) + " " +
                                        std::to_string(f.size) + " " + std::to_string(f.size));
        ASSERT_EQ(sent, "sent\n");
        // The event reached the window procedure once the place changed.
        EXPECT_TRUE(pumpUntil([&] { return window->windowRect().left == f.x; }));
        EXPECT_EQ(window->windowRect(), UI::Rect(f.x, f.x + 159, f.y, f.y + 99));
        EXPECT_EQ(window->clientRect(), UI::Rect(0, 159, 0, 99));
        EXPECT_EQ(window->frame()->size(), (UI::Size{160, 100}));
        window->deliver({UI::Native::Msg::WM_PAINT, 0, 0, UI::Rect(0, 160, 0, 100)});
        auto* surface = dynamic_cast<UI::MemoryDrawContext*>(window->frame()->drawContext());
        ASSERT_NE(surface, nullptr);
        ASSERT_TRUE(surface->bitmap());
        EXPECT_EQ(surface->bitmap()->size(), (UI::Size{160, 100}));
    }
}

// A window manager may size a window it maximizes before it sets the state
// (fluxbox, vertically first), and the window may read the state in between:
// that size is no normal one, and the window closed maximized keeps the size
// it had. A size the user gave that spans the work area as well, with no
// maximized state following, is the normal one. The manager's part is played
// step by step (tests/data/x11/play_manager.py) so that the window hears the
// size while the state still says normal.
TEST_F(HostWindowOnX, ASizeTheManagerGivesBeforeItSetsTheMaximizedStateIsNotTheNormalOne) {
    const char* data = std::getenv("KV_TEST_DATA");
    const std::string script = std::string(data ? data : "tests/data") + "/x11/play_manager.py";
    const Platform::ScreenRect screen = system->screenSize();
    // The frame the played manager claims: borders of 1, a title bar of 19;
    // the tall size spans the screen with it.
    const int tall = screen.height - 20;
    const UI::Rect normal(300, 979, 40, 519);
    const UI::Rect spanning(300, 979, 19, 19 + tall - 1);
    const struct {
        const char* name;
        bool maximizedAfter;
        UI::Rect kept;
    } cases[] = {
        {"Maximized By The Manager", true, normal},
        {"Made Tall By The User", false, spanning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const String key = String("HostWindowGeometry/%1.Geometry").args({String(c.name)});
        settings->setString(key, normal.toString());
        auto window = open(normal, nullptr, String(c.name), true);
        const auto step = [&](const std::string& words) {
            const std::string said =
                output("/usr/bin/python3 " + script + " " + idText(window->nativeWindow()) + " " + words);
            return said == "done\n"
                       ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << "play_manager.py " << words << ": " << said;
        };
        ASSERT_TRUE(step("manage 1 1 19 1"));
        ASSERT_TRUE(pumpUntil([&] { return system->frameExtents(window->nativeWindow()).has_value(); }));
        // fluxbox takes the borders off first: the frame the window reads
        // when it hears the size is the thinner one.
        if (c.maximizedAfter)
            ASSERT_TRUE(step("manage 0 0 18 0"));
        ASSERT_TRUE(step("place 300 19 680 " + std::to_string(tall)));
        ASSERT_TRUE(pumpUntil([&] { return window->windowRect() == spanning; }))
            << "the window did not hear the size; it is at " << window->windowRect().toString().toStdString();
        if (c.maximizedAfter) {
            ASSERT_TRUE(step("state MAXIMIZED_VERT MAXIMIZED_HORZ"));
            ASSERT_TRUE(step("place 1 19 " + std::to_string(screen.width - 2) + " " + std::to_string(tall)));
            ASSERT_TRUE(pumpUntil([&] {
                return window->isMaximized() && window->windowRect().width() == screen.width - 2;
            })) << "the window did not hear the maximized state";
        }
        EXPECT_EQ(window->restoredWindowRect().toString().toStdString(), c.kept.toString().toStdString());
        window->destroyNativeWindow();
        EXPECT_EQ(settings->getString(key, String()).toStdString(), c.kept.toString().toStdString());
    }
}

// Size limits set before the native window exists bound it as it opens,
// and never shrink a larger rectangle to the minimum.
TEST_F(HostWindowOnX, LimitsSetBeforeOpeningKeepALargerRectangle) {
    struct Case {
        UI::Rect rect;
        int width;
        int height;
    };
    const Case cases[] = {{UI::Rect(30, 479, 40, 339), 450, 300}, {UI::Rect(30, 129, 40, 89), 200, 150}};
    for (const Case& c : cases) {
        NativeHostWindow window(*canvas, String("Limited"), nullptr, settings, system);
        window.setMinimumClientSize(200, 150);
        window.create(0, 0, String("Limited"), c.rect, false, true, kResizable, false);
        ASSERT_NE(window.nativeWindow(), 0u);
        EXPECT_EQ(window.windowRect(), UI::Rect(30, 30 + c.width - 1, 40, 40 + c.height - 1));
        const std::string info = output("xwininfo -id " + idText(window.nativeWindow()));
        EXPECT_NE(info.find("Width: " + std::to_string(c.width)), std::string::npos) << info;
        EXPECT_NE(info.find("Height: " + std::to_string(c.height)), std::string::npos) << info;
    }
}

// The text entry and the message box, answered by keys sent from another
// thread once their window is on the screen and has taken the keyboard
// focus (before that, a key would go to the window that had it).
class ModalOnX : public HostWindowOnX {
protected:
    ~ModalOnX() override {
        if (typist.joinable())
            typist.join();
        if (watch)
            loop->removeTimer(watch);
    }
    // Runs the action on the loop once the window of that title is on the
    // screen and has the keyboard focus.
    void whenFocused(const std::string& windowName, std::function<void()> action) {
        watch = loop->addTimer(10, [this, windowName, action] {
            const Platform::WindowId focused = system->focusedWindow();
            for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
                if (window->nativeWindow() != focused || window->title().toStdString() != windowName)
                    continue;
                loop->removeTimer(watch);
                watch = 0;
                action();
                return;
            }
        });
    }
    void typeInto(const std::string& windowName, const std::string& keys) {
        runWhenFocused(windowName, "xwininfo -id $id && " + keysClosing(keys));
    }
    // The commands that type keys into the window $id, the last of which
    // closes it. That key loses its release (the window is gone): it is
    // released again, or the server would hold it down, repeating, for the
    // next case.
    static std::string keysClosing(const std::string& keys) {
        return "{ xdotool key --window $id " + keys + " 2>/dev/null; xdotool keyup " + keys + "; }";
    }
    // Runs the shell commands on another thread once the window is focused,
    // with $id set to the window; their output goes to `typed`.
    void runWhenFocused(const std::string& windowName, const std::string& commands) {
        whenFocused(windowName, [this, windowName, commands] {
            typist = std::thread([this, windowName, commands] {
                typed = output("id=$(xdotool search --onlyvisible --name '^" + windowName +
                               "$' | head -n 1) && " + commands);
            });
        });
    }
    // What a text entry over the window gives back for the keys, starting
    // from "old"; the keys must end it.
    std::pair<bool, String> enterText(NativeHostWindow& window, const std::string& keys) {
        typeInto("Text Entry", keys);
        String text("old");
        const bool confirmed =
            UI::Native::TextEntryPopup::runText(*window.frame(), UI::Point{100, 50}, text, {}, 0);
        typist.join();
        return {confirmed, text};
    }
    Platform::RunLoop::TimerId watch = 0;
    std::thread typist;
    std::string typed;
};

TEST_F(ModalOnX, TheTextEntryConfirmsWithTabAndCancelsWithEscapeOrAlt) {
    auto window = open(UI::Rect(0, 299, 0, 199));
    struct Case {
        const char* keys;
        bool confirmed;
        String text;
    };
    const Case cases[] = {
        {"1 2 Tab", true, String("12")},
        {"1 2 Escape", false, String("old")},
        {"1 2 Alt_L", false, String("old")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        typeInto("Text Entry", c.keys);
        String text("old");
        const bool confirmed =
            UI::Native::TextEntryPopup::runText(*window->frame(), UI::Point{100, 50}, text, {}, 0);
        typist.join();
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(text, c.text);
        // 29x18 with its centre at the point: (100 - 14, 50 - 9).
        EXPECT_NE(typed.find("Absolute upper-left X:  86\n"), std::string::npos) << typed;
        EXPECT_NE(typed.find("Absolute upper-left Y:  41\n"), std::string::npos) << typed;
        EXPECT_NE(typed.find("Width: 29\n"), std::string::npos) << typed;
        EXPECT_NE(typed.find("Height: 18\n"), std::string::npos) << typed;
    }
}

// Alt+Shift that switches the keyboard's layout (us,il with
// grp:alt_shift_toggle) keeps the entry, in either order: the key that the
// held one makes a group switch is no Alt, and Alt let go after another key
// is no cancel. The key of q types "q" in the first group and "/" in the
// second, the key of e "ק"; switched there and back, the entry holds
// what each typed, and the layout is back in its first group for the next
// case. Keys by their codes: q 24, e 26, Tab 23, left Shift 50, left Alt 64.
TEST_F(ModalOnX, AnAltShiftLayoutSwitchKeepsTheTextEntry) {
    auto window = open(UI::Rect(0, 299, 0, 199));
    const TestSupport::KeyboardLayoutScope keyboard;
    ASSERT_TRUE(keyboard.use("us,il", "grp:alt_shift_toggle"));
    struct Case {
        const char* name;
        const char* switchKeys;
    };
    for (const Case c : {Case{"Shift then Alt", "+50 64 -50"}, Case{"Alt then Shift", "+64 50 -64"}}) {
        SCOPED_TRACE(c.name);
        const std::string switchKeys = c.switchKeys;
        runWhenFocused("Text Entry",
                       keyboard.pressCommand("24 " + switchKeys + " 24 26 " + switchKeys + " 24 23"));
        String text("old");
        const bool confirmed =
            UI::Native::TextEntryPopup::runText(*window->frame(), UI::Point{100, 50}, text, {}, 0);
        typist.join();
        EXPECT_TRUE(confirmed) << typed;
        EXPECT_EQ(text.toStdString(), "q/\u05E7q");
    }
}

// The keys edit at the caret: the entry starts with all of "old" selected.
TEST_F(ModalOnX, TheTextEntryEditsAtTheCaretAndSelectsWithShift) {
    auto window = open(UI::Rect(0, 299, 0, 199));
    struct Case {
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        {"Left x Tab", "xold"},
        {"End shift+Left shift+Left x Tab", "ox"},
        {"Home Right Delete BackSpace Tab", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(enterText(*window, c.keys), std::make_pair(true, String(c.text))) << typed;
    }
}

// The entry takes the focus back when it goes to another window inside its
// top-level window, but a program there that takes it again at once, each
// time and with no key or press of the user's between (here the window the
// entry is over, on a timer), ends the entry as leaving it would, rather
// than keeping both busy for as long as it runs.
TEST_F(ModalOnX, AnEntryWhoseFocusIsTakenAgainAndAgainEnds) {
    auto window = open(UI::Rect(0, 299, 0, 199));
    const Platform::WindowId owner = window->nativeWindow();
    Platform::RunLoop::TimerId taking = 0;
    whenFocused("Text Entry", [&] { taking = loop->addTimer(10, [&] { system->setFocus(owner); }); });
    String text("old");
    EXPECT_TRUE(UI::Native::TextEntryPopup::runText(*window->frame(), UI::Point{100, 50}, text, {}, 0));
    loop->removeTimer(taking);
    EXPECT_EQ(text, String("old"));
}

// A timer of the run loop deletes the host window while an entry runs over
// it (the editor opened again on another thread's request): the entry ends
// as cancelled and reads nothing of the window any more.
TEST_F(ModalOnX, AnEntryWhoseHostWindowIsDeletedEndsCancelled) {
    for (const bool keyMode : {false, true}) {
        SCOPED_TRACE(keyMode);
        auto window = open(UI::Rect(0, 299, 0, 199));
        UI::Frame& frame = *window->frame();
        whenFocused("Text Entry", [&window] { window.reset(); });
        String text("old");
        UI::Native::KeyCapture capture;
        const bool confirmed =
            keyMode ? UI::Native::TextEntryPopup::runKey(frame, UI::Point{100, 50}, capture, {})
                    : UI::Native::TextEntryPopup::runText(frame, UI::Point{100, 50}, text, {}, 0);
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(window, nullptr) << "the timer ran";
        EXPECT_EQ(text, String("old"));
        EXPECT_EQ(capture.key, 0u);
    }
}

// Paste reads the X clipboard, here set by xclip as another program would.
class TextEntryPasteOnX : public ModalOnX {
protected:
    void SetUp() override {
        ModalOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Util::Clipboard::setBackend(Platform::makeX11Clipboard());
    }
    void TearDown() override {
        // Taking the selection back ends the xclip that serves it.
        Util::Clipboard::setData(0, {}, {}, String("done"));
        Util::Clipboard::setBackend(nullptr);
        ModalOnX::TearDown();
    }
};

TEST_F(TextEntryPasteOnX, ControlVAndShiftInsertPasteTheClipboardsFirstLine) {
    ASSERT_TRUE(run("printf 'pa\\nste' | xclip -selection clipboard >/dev/null 2>&1"));
    ASSERT_TRUE(pumpUntil([] { return output("xclip -selection clipboard -o 2>/dev/null") == "pa\nste"; }));
    auto window = open(UI::Rect(0, 299, 0, 199));
    EXPECT_EQ(enterText(*window, "Home ctrl+v Tab"), std::make_pair(true, String("paold"))) << typed;
    EXPECT_EQ(enterText(*window, "shift+Insert Tab"), std::make_pair(true, String("pa"))) << typed;
}

TEST_F(ModalOnX, AMessageBoxIsFoundByItsCaptionAndReturnPressesItsDefault) {
    auto window = open(UI::Rect(0, 299, 0, 199));
    struct Case {
        bool secondIsDefault;
        std::int32_t answer;
    };
    for (const Case c : {Case{false, UI::Native::AnswerYes}, Case{true, UI::Native::AnswerNo}}) {
        SCOPED_TRACE(c.secondIsDefault);
        UI::Native::MessageBoxRequest request;
        request.owner = window->nativeWindow();
        request.caption = String("Replace the file");
        request.text = String("The file exists. Replace it?");
        request.buttons = UI::Native::MessageButtons::YesNo;
        request.secondIsDefault = c.secondIsDefault;
        typeInto("Replace the file", "Return");
        EXPECT_EQ(UI::Native::runMessageBox(request), c.answer);
        typist.join();
    }
}

// A box stops its owner's input as the system's own box does: a click and a
// key on the owner do nothing while it is up, the box still takes its key
// and closes, and the owner takes input again once it is gone.
TEST_F(ModalOnX, AMessageBoxStopsItsOwnersInputUntilItCloses) {
    auto owned = std::make_unique<RecordingFrame>(*canvas, UI::Rect(0, 299, 0, 199));
    RecordingFrame* frame = owned.get();
    auto owner = open(UI::Rect(0, 299, 0, 199), std::move(owned), String("Box Owner"));
    RecordingKeys keys;
    owner->setKeyboardHandlers(&keys, nullptr);
    const std::string ownerId = idText(owner->nativeWindow());

    UI::Native::MessageBoxRequest request;
    request.owner = owner->nativeWindow();
    request.caption = String("Console Commands List");
    request.text = String("help - Shows this list");
    // The owner's events are sent before the box's Return and so reach the
    // run loop before it.
    runWhenFocused("Console Commands List", "xdotool mousemove --window " + ownerId +
                                                " 50 40 click 1 && xdotool key --window " + ownerId +
                                                " b && " + keysClosing("Return"));
    EXPECT_EQ(UI::Native::runMessageBox(request), UI::Native::AnswerOk);
    typist.join();
    EXPECT_TRUE(frame->mice.empty()) << "the owner took a click while the box was up";
    EXPECT_FALSE(keys.saw(0, 'B')) << seenKeys(keys);
    EXPECT_TRUE(owner->isEnabled());

    ASSERT_TRUE(run("xdotool mousemove --window " + ownerId + " 50 40 click 1"));
    EXPECT_TRUE(pumpUntil([&] {
        return std::any_of(frame->mice.begin(), frame->mice.end(),
                           [](const MouseSeen& m) { return m.kind == 0 || m.kind == 2; });
    })) << "the owner takes a click again once the box is gone";
    ASSERT_TRUE(run("xdotool key --window " + ownerId + " b"));
    EXPECT_TRUE(pumpUntil([&] { return keys.saw(0, 'B'); })) << seenKeys(keys);
}

// The same for the text entry: its own keys edit it, its owner's are
// dropped until it ends.
TEST_F(ModalOnX, WhileATextEntryRunsItsOwnerTakesNoKeys) {
    auto owner = open(UI::Rect(0, 299, 0, 199));
    RecordingKeys keys;
    owner->setKeyboardHandlers(&keys, nullptr);
    const std::string ownerId = idText(owner->nativeWindow());
    runWhenFocused("Text Entry", "xdotool key --window $id x && xdotool key --window " + ownerId + " b && " +
                                     keysClosing("Tab"));
    String text("old");
    EXPECT_TRUE(UI::Native::TextEntryPopup::runText(*owner->frame(), UI::Point{100, 50}, text, {}, 0));
    typist.join();
    EXPECT_EQ(text.toStdString(), "x") << typed;
    EXPECT_FALSE(keys.saw(0, 'B')) << seenKeys(keys);
    EXPECT_TRUE(owner->isEnabled());
    ASSERT_TRUE(run("xdotool key --window " + ownerId + " b"));
    EXPECT_TRUE(pumpUntil([&] { return keys.saw(0, 'B'); })) << seenKeys(keys);
}

// A control that records the presses and moves it is given, and whether a
// text entry was running then.
class RecordingControl final : public UI::Window {
public:
    RecordingControl(UI::Frame& frame, const bool& entryRunning)
        : Window(frame, nullptr, "Recording Control")
        , m_entryRunning(entryRunning) {
        setWantsMouseMoves(true);
    }
    bool leftButtonDown(UI::Point, std::uint32_t) override {
        presses.push_back(m_entryRunning);
        return true;
    }
    bool mouseMove(UI::Point, std::uint32_t) override {
        moves.push_back(m_entryRunning);
        return true;
    }
    std::vector<bool> presses;
    std::vector<bool> moves;

private:
    const bool& m_entryRunning;
};

// A click on a control of the entry's owner ends the entry (confirmed in
// text mode, cancelled in key mode) and then reaches the control, after the
// entry's caller has its answer; moves over the owner reach it while the
// entry runs. The pointer is moved over the control first, and the click
// comes once the control has seen that move (or, should it never, after a
// generous bound, to fail below rather than hang).
TEST_F(ModalOnX, TheClickThatEndsAnEntryReachesItsTarget) {
    auto owner = open(UI::Rect(0, 299, 0, 199));
    RecordingKeys keys;
    owner->setKeyboardHandlers(&keys, nullptr);
    bool entryRunning = false;
    auto* control = new RecordingControl(*owner->frame(), entryRunning);
    control->setGeometry(150, 100, 100, 80);
    control->show();
    const std::string ownerId = idText(owner->nativeWindow());
    for (const bool keyMode : {false, true}) {
        SCOPED_TRACE(keyMode);
        control->presses.clear();
        control->moves.clear();
        ASSERT_TRUE(run("xdotool mousemove --window " + ownerId + " 10 10"));
        std::thread clicker;
        Platform::RunLoop::TimerId waitForMove = 0;
        whenFocused("Text Entry", [&] {
            entryRunning = true;
            const std::string entryId = idText(system->focusedWindow());
            typist = std::thread([&, entryId] {
                typed = output("xdotool key --window " + entryId + (keyMode ? " shift" : " x") +
                               " && xdotool mousemove --window " + ownerId +
                               " 200 140 && xdotool mousemove --window " + ownerId + " 201 141");
            });
            const auto start = std::chrono::steady_clock::now();
            waitForMove = loop->addTimer(10, [&, start] {
                const bool moved = !control->moves.empty();
                if (!moved && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
                    return;
                loop->removeTimer(waitForMove);
                waitForMove = 0;
                // A real click, where the pointer is: over the control.
                clicker = std::thread([&] { run("xdotool click 1"); });
            });
        });
        String text("old");
        UI::Native::KeyCapture capture;
        const bool confirmed =
            keyMode ? UI::Native::TextEntryPopup::runKey(*owner->frame(), UI::Point{100, 50}, capture, {})
                    : UI::Native::TextEntryPopup::runText(*owner->frame(), UI::Point{100, 50}, text, {}, 0);
        entryRunning = false;
        EXPECT_TRUE(control->presses.empty()) << "the press came before the entry's answer";
        if (waitForMove)
            loop->removeTimer(waitForMove);
        typist.join();
        EXPECT_TRUE(pumpUntil([&] { return !control->presses.empty(); }))
            << "the press that ended the entry never reached the control";
        clicker.join();
        EXPECT_EQ(confirmed, !keyMode);
        EXPECT_EQ(text.toStdString(), keyMode ? "old" : "x") << typed;
        EXPECT_EQ(control->presses, std::vector<bool>{false}) << "one press, after the entry";
        EXPECT_FALSE(control->moves.empty());
        EXPECT_TRUE(!control->moves.empty() && control->moves.front()) << "moves reach the owner during it";
        EXPECT_FALSE(keys.saw(0, 'X')) << seenKeys(keys);
    }
}

// Tab, Shift+Tab and the arrow keys move between a box's buttons (round
// the row); Return and Space press the one they reached.
TEST_F(ModalOnX, TheKeysMoveBetweenAMessageBoxsButtons) {
    auto window = open(UI::Rect(0, 299, 0, 199));
    struct Case {
        bool secondIsDefault;
        const char* keys;
        std::int32_t answer;
    };
    using UI::Native::AnswerNo;
    using UI::Native::AnswerYes;
    const Case cases[] = {
        {false, "Tab Return", AnswerNo},      {false, "Right space", AnswerNo},
        {false, "Down Return", AnswerNo},     {false, "shift+Tab Return", AnswerNo},
        {false, "Tab Tab Return", AnswerYes}, {false, "Tab shift+Tab space", AnswerYes},
        {true, "Left Return", AnswerYes},     {true, "Up space", AnswerYes},
        {true, "Tab Return", AnswerYes},      {true, "Return", AnswerNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        UI::Native::MessageBoxRequest request;
        request.owner = window->nativeWindow();
        request.caption = String("Replace the file");
        request.text = String("The file exists. Replace it?");
        request.buttons = UI::Native::MessageButtons::YesNo;
        request.secondIsDefault = c.secondIsDefault;
        typeInto("Replace the file", c.keys);
        EXPECT_EQ(UI::Native::runMessageBox(request), c.answer) << typed;
        typist.join();
    }
}

// Where the box's picture shows the focus: the accent outline's bounds and
// the plain outlines' bounds, and whether a focus frame sits inside the
// accent one.
struct BoxFocusPicture {
    UI::Rect accent{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    UI::Rect plain{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    bool focusFrame = false;

    static void add(UI::Rect& r, int x, int y) {
        r = UI::Rect(std::min(r.left, x), std::max(r.right, x), std::min(r.top, y), std::max(r.bottom, y));
    }
    static BoxFocusPicture of(const UI::DIBits& picture) {
        BoxFocusPicture seen;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const std::uint32_t pixel = picture.pixel(x, y) | 0xFF000000u;
                if (pixel == 0xFF0078D7u)
                    add(seen.accent, x, y);
                else if (pixel == 0xFFADADADu)
                    add(seen.plain, x, y);
            }
        if (seen.accent.left < seen.accent.right) {
            const int middle = (seen.accent.top + seen.accent.bottom) / 2;
            seen.focusFrame = (picture.pixel(seen.accent.left + 3, middle) | 0xFF000000u) == 0xFF000000u &&
                              (picture.pixel(seen.accent.left + 2, middle) | 0xFF000000u) != 0xFF000000u;
        }
        return seen;
    }
    // The focused button lies right of the other one.
    bool focusOnRight() const { return focusFrame && accent.left > plain.right; }
    bool focusOnLeft() const { return focusFrame && accent.right < plain.left; }
};

// The focused button shows it: it wears the accent outline and a focus
// frame, the other a plain outline; Tab moves both to the next button.
TEST_F(ModalOnX, AMessageBoxShowsWhichButtonHasTheFocus) {
    auto window = open(UI::Rect(0, 299, 0, 199));
    UI::Native::MessageBoxRequest request;
    request.owner = window->nativeWindow();
    request.caption = String("Replace the file");
    request.text = String("The file exists. Replace it?");
    request.buttons = UI::Native::MessageButtons::YesNo;
    std::vector<std::string> seen;
    int step = 0;
    Platform::RunLoop::TimerId look = 0;
    const auto start = std::chrono::steady_clock::now();
    // Looks at the box's picture until it shows what each step waits for,
    // then sends the next key: Tab once the focus shows on Yes, Return once
    // it shows on No (Escape after a generous bound, to end the box).
    look = loop->addTimer(10, [&] {
        NativeHostWindow* box = nullptr;
        for (NativeHostWindow* candidate : NativeHostWindow::openWindows())
            if (candidate->title().toStdString() == "Replace the file" &&
                candidate->nativeWindow() == system->focusedWindow())
                box = candidate;
        if (!box)
            return;
        // The key of the step before has been sent.
        if (typist.joinable())
            typist.join();
        const UI::Frame& frame = *box->frame();
        const auto picture = UI::captureFramePicture(frame, UI::Rect(0, 10000, 0, 10000));
        if (!picture)
            return;
        const BoxFocusPicture focus = BoxFocusPicture::of(*picture);
        const bool late = std::chrono::steady_clock::now() - start > std::chrono::seconds(30);
        const std::string id = idText(box->nativeWindow());
        if (step == 0 && (focus.focusOnLeft() || late)) {
            seen.push_back(focus.focusOnLeft() ? "Yes" : "?");
            step = 1;
            typist = std::thread([this, id] { typed = output("xdotool key --window " + id + " Tab"); });
        } else if (step == 1 && (focus.focusOnRight() || late)) {
            seen.push_back(focus.focusOnRight() ? "No" : "?");
            step = 2;
            loop->removeTimer(look);
            look = 0;
            typist = std::thread([this, id] {
                typed =
                    output("{ xdotool key --window " + id + " Return 2>/dev/null; xdotool keyup Return; }");
            });
        }
    });
    const std::int32_t answer = UI::Native::runMessageBox(request);
    if (look)
        loop->removeTimer(look);
    if (typist.joinable())
        typist.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(answer, UI::Native::AnswerNo);
}

// A window that a box has disabled refuses the window manager's close, as
// it takes no other input; once the box is gone it takes a close again.
TEST_F(ModalOnX, AWindowABoxDisabledRefusesTheWindowManagersClose) {
    auto owner = open(UI::Rect(0, 299, 0, 199), nullptr, String("Box Owner"));
    int closeRequests = 0;
    const Trackable lifetime;
    owner->closeRequested.connect(
        [&closeRequests, &owner] {
            ++closeRequests;
            owner->vetoClose();
        },
        lifetime.trackableInternals());
    bool sentinelSeen = false;
    NativeHostWindow::setInputObserver(
        [&](NativeHostWindow& window, const UI::Native::WindowMessage& message) {
            if (&window == owner.get() && message.message == UI::Native::Msg::WM_PAINT &&
                message.area == UI::Rect(3, 8, 4, 10))
                sentinelSeen = true;
        });
    Util::ScopeExit removeObserver([] { NativeHostWindow::setInputObserver({}); });
    const std::string ownerId = idText(owner->nativeWindow());
    const char* data = std::getenv("KV_TEST_DATA");
    const std::string closeScript = "/usr/bin/python3 " + std::string(data ? data : "tests/data") +
                                    "/x11/send_close_request.py " + ownerId;

    UI::Native::MessageBoxRequest request;
    request.owner = owner->nativeWindow();
    request.caption = String("Export Failed");
    request.text = String("The file could not be written.");
    // The close request is read before the box's Return; the Return comes
    // even when the request could not be sent, so that the box ends.
    runWhenFocused("Export Failed", closeScript + "; " + keysClosing("Return"));
    EXPECT_EQ(UI::Native::runMessageBox(request), UI::Native::AnswerOk);
    typist.join();
    EXPECT_TRUE(pumpUntil([&] { return sentinelSeen; })) << typed;
    EXPECT_EQ(closeRequests, 0) << "the close went through while the box was up";
    EXPECT_NE(owner->nativeWindow(), 0u);

    sentinelSeen = false;
    ASSERT_EQ(output(closeScript), "sent\n");
    EXPECT_TRUE(pumpUntil([&] { return sentinelSeen; }));
    EXPECT_EQ(closeRequests, 1) << "the owner takes a close again";
}

// Key mode answers the first key other than a modifier, with the modifiers
// held then. The keys stay down until the entry has answered: it reads
// which are held as it handles the key.
TEST_F(ModalOnX, KeyModeCatchesTheFirstKeyThatIsNotAModifier) {
    auto window = open(UI::Rect(0, 299, 0, 199));
    struct Case {
        const char* keys;
        std::uint32_t key;
        bool control;
        bool shift;
    };
    const Case cases[] = {
        // Shift alone is passed over, and so is AltGr.
        {"shift ctrl+shift+s", 'S', true, true},
        {"ISO_Level3_Shift s", 'S', false, false},
        {"KP_Enter", UI::Native::Msg::kKeypadEnterKey, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::string keys = c.keys;
        const std::size_t last = keys.rfind(' ');
        const std::string held = last == std::string::npos ? keys : keys.substr(last + 1);
        const std::string first = last == std::string::npos ? "" : keys.substr(0, last);
        runWhenFocused("Text Entry",
                       (first.empty() ? "" : "xdotool key " + first + " && ") + "xdotool keydown " + held);
        UI::Native::KeyCapture capture;
        const bool caught =
            UI::Native::TextEntryPopup::runKey(*window->frame(), UI::Point{100, 50}, capture, {});
        typist.join();
        run("xdotool keyup " + held);
        EXPECT_TRUE(caught) << typed;
        EXPECT_EQ(capture.key, c.key);
        EXPECT_EQ(capture.control, c.control);
        EXPECT_EQ(capture.shift, c.shift);
        EXPECT_FALSE(capture.alt);
    }
}

// A paste keeps the text within the entry's bound: two pastes of 60,000
// characters leave the first 100,000 of them, and the entry confirms.
TEST_F(TextEntryPasteOnX, APasteStopsAtTheBound) {
    ASSERT_TRUE(
        run("yes 0123456789 | tr -d '\\n' | head -c 60000 | xclip -selection clipboard >/dev/null 2>&1"));
    ASSERT_TRUE(
        pumpUntil([] { return output("xclip -selection clipboard -o 2>/dev/null | wc -c") == "60000\n"; }));
    auto window = open(UI::Rect(0, 299, 0, 199));
    std::string line;
    while (line.size() < 60000)
        line += "0123456789";
    const auto [confirmed, text] = enterText(*window, "ctrl+v ctrl+v Tab");
    EXPECT_TRUE(confirmed) << typed;
    EXPECT_EQ(text.length(), 100000u);
    EXPECT_TRUE(text.toStdString() == line + line.substr(0, 40000)) << "the first 100,000 pasted characters";
}

// A paste longer than the entry can hold takes what fits: of 400,000 bytes
// ("a", 199,999 "é" and "b"), the first 100,000 characters.
TEST_F(TextEntryPasteOnX, APasteLongerThanTheEntryTakesWhatFits) {
    ASSERT_TRUE(run("{ printf a; yes '\xc3\xa9' | tr -d '\\n' | head -c 399998; printf b; } | "
                    "xclip -selection clipboard >/dev/null 2>&1"));
    ASSERT_TRUE(
        pumpUntil([] { return output("xclip -selection clipboard -o 2>/dev/null | wc -c") == "400000\n"; }));
    auto window = open(UI::Rect(0, 299, 0, 199));
    const auto [confirmed, text] = enterText(*window, "ctrl+v Tab");
    EXPECT_TRUE(confirmed) << typed;
    std::string expected = "a";
    for (int i = 1; i < 100000; ++i)
        expected += "\xc3\xa9";
    EXPECT_EQ(text.length(), expected.size());
    EXPECT_TRUE(text.toStdString() == expected) << "the first 100,000 characters";
}

// Spaces take their width in the entry: each one the text holds moves what
// follows it, and the caret, on by the width a space adds to a line, which
// shows as a gap in what the entry drew.
class TextEntryPictureOnX : public ModalOnX {
protected:
    // A real font, whose space has no ink of its own.
    void SetUp() override {
        ModalOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Platform::setFontEngine(Platform::makeFreeTypeFontEngine());
        UI::FontSpec spec("DejaVu Sans", 12.0f, 1);
        spec.path = FontFixtures::kDejaVuSans;
        canvas->setFont(0, std::make_shared<UI::Font>(*canvas, spec));
    }
    void TearDown() override {
        ModalOnX::TearDown();
        Platform::setFontEngine(nullptr);
    }

    // The ink of the entry's picture: the columns holding a dark pixel other
    // than the caret's, and the caret's column (-1: none).
    struct Ink {
        std::vector<int> columns;
        int caret = -1;
    };

    // The entry's picture, 200 wide, after the keys typed into it: taken
    // when a window of its own sees a key sent after them.
    Ink typedPicture(const std::string& keys) {
        // The entry is over one window; the key that takes the picture goes
        // to another, as the entry's stops taking input.
        auto owner = open(UI::Rect(0, 299, 0, 199));
        auto marker = open(UI::Rect(400, 449, 0, 49), nullptr, String("Marker"));
        std::shared_ptr<UI::DIBits> picture;
        CallbackKeys onKey([&picture] {
            for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
                if (window->name() != String("TextEntry HostWindow"))
                    continue;
                window->deliver({NativeHostWindow::canvasUpdateMessage(), 0, 0, UI::Rect(), 0});
                if (auto* surface = dynamic_cast<UI::MemoryDrawContext*>(window->frame()->drawContext()))
                    picture = surface->snapshot();
            }
        });
        marker->setKeyboardHandlers(&onKey, nullptr);
        runWhenFocused("Text Entry", "xdotool key --window $id " + keys + " && xdotool key --window " +
                                         idText(marker->nativeWindow()) + " m && " + keysClosing("Tab"));
        String text;
        UI::Native::TextEntryPopup::runText(*owner->frame(), UI::Point{100, 50}, text, 200, 0);
        typist.join();
        Ink ink;
        EXPECT_TRUE(picture) << "no picture was taken: " << typed;
        if (!picture)
            return ink;
        const int width = picture->width();
        const int bottom = picture->height() - 1;
        const auto dark = [&](int x, int y) {
            const std::uint32_t p = picture->pixel(x, y);
            return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128;
        };
        for (int x = 1; x < width - 1; ++x) {
            bool column = true;
            bool any = false;
            for (int y = 3; y <= bottom - 3; ++y) {
                column = column && (picture->pixel(x, y) & 0xFFFFFFu) == 0;
                any = any || dark(x, y);
            }
            if (column)
                ink.caret = x;
            else if (any)
                ink.columns.push_back(x);
        }
        return ink;
    }

    class CallbackKeys : public UI::KeyboardMessageHandler {
    public:
        explicit CallbackKeys(std::function<void()> callback)
            : m_callback(std::move(callback)) {}
        bool handleKeyboardMessage(std::int32_t, std::int32_t kind, std::uint32_t, std::uint8_t, std::uint8_t,
                                   bool, bool&) override {
            if (kind == 0)
                m_callback();
            return true;
        }

    private:
        std::function<void()> m_callback;
    };
};

TEST_F(TextEntryPictureOnX, SpacesShowAsGapsAndTheCaretSitsAfterThem) {
    UI::Font* font = canvas->font();
    ASSERT_NE(font, nullptr) << "the canvas has no font to draw the entry's text";
    const int space = font->textWidth(String("a b")) - font->textWidth(String("ab"));
    ASSERT_GT(space, 0);
    const Ink plain = typedPicture("a b");
    ASSERT_FALSE(plain.columns.empty());
    ASSERT_GT(plain.caret, plain.columns.back()) << "the caret sits after the text";
    struct Case {
        const char* keys;
        int before;
        int between;
        int after;
    };
    const Case cases[] = {
        {"space a space space b", 1, 2, 0},
        {"a b space space", 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const Ink spaced = typedPicture(c.keys);
        ASSERT_FALSE(spaced.columns.empty());
        EXPECT_EQ(spaced.columns.front(), plain.columns.front() + c.before * space);
        EXPECT_EQ(spaced.columns.back(), plain.columns.back() + (c.before + c.between) * space);
        EXPECT_EQ(spaced.caret, plain.caret + (c.before + c.between + c.after) * space);
        // The widest run of columns without ink inside the text.
        int gap = 0;
        for (std::size_t i = 1; i < spaced.columns.size(); ++i)
            gap = std::max(gap, spaced.columns[i] - spaced.columns[i - 1] - 1);
        EXPECT_GE(gap, c.between * space);
    }
}

} // namespace
