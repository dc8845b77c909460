#include "LongMessageBoxCheck.h"
#include "XDisplayFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"
#include "Canvas/UI/Native/menus/MenuTracker.h"
#include "Canvas/UI/Native/menus/NativePopupMenu.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// Windows placed from frame positions on a display of scale 2 (Xft.dpi
// 192), as xwininfo reads them and xdotool drives them: the frame's
// distances and sizes are twice as many of the screen's pixels.
namespace {

using UI::Native::NativeHostWindow;
using XTest::kResizable;
using XTest::valueAfter;

// What a test body makes on its thread: the connection (at the resolution
// the display's resources gave then), the thread's run loop and a canvas.
struct ScaledThread {
    // A top-level window at the rectangle, once it is mapped; null when it
    // never was.
    std::unique_ptr<NativeHostWindow> open(const char* name, const UI::Rect& rect, bool clampToWorkArea) {
        auto window = std::make_unique<NativeHostWindow>(canvas, name, nullptr, nullptr, windows);
        bool mapped = false;
        const Trackable lifetime;
        window->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        window->create(0, 0, name, rect, false, true, kResizable, clampToWorkArea);
        if (!TestSupport::pumpRunLoopUntil(
                *loop, [&mapped] { return mapped; }, 60, [this] { windows->flush(); }))
            return nullptr;
        return window;
    }

    std::shared_ptr<Platform::WindowSystem> windows = Platform::WindowSystem::forCurrentThread();
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    UI::Canvas canvas{"Scaled", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{}};
};

class ScaledDisplayOnX : public XTest::XDisplayFixture {
protected:
    // A place as xwininfo gives it.
    struct Place {
        int x = -1;
        int y = -1;
        int width = -1;
        int height = -1;
    };
    static Place placeOf(std::uint64_t window) {
        const std::string info = output("xwininfo -id " + idText(window));
        return Place{valueAfter(info, "Absolute upper-left X:"), valueAfter(info, "Absolute upper-left Y:"),
                     valueAfter(info, "Width:"), valueAfter(info, "Height:")};
    }
};

// The console prompt: an entry 150 wide at frame point (100, 10), 25 and 1
// frame pixels from the window's corner.
TEST_F(ScaledDisplayOnX, TheTextEntryOpensAtTwiceItsOffsetAndSize) {
    onThreadAtDpi(192, [] {
        ScaledThread here;
        ASSERT_TRUE(here.windows);
        ASSERT_EQ(here.windows->scaleFactor(), 2.0f);
        const auto& windows = here.windows;
        const auto& thread = here.loop;
        const std::unique_ptr<NativeHostWindow> opened =
            here.open("Editor", UI::Rect(60, 359, 40, 239), false);
        ASSERT_TRUE(opened) << "the editor's window was never mapped";
        NativeHostWindow& editor = *opened;

        // Read once the entry has the keyboard focus; a press in the editor
        // then ends it (also when that never comes, at the deadline).
        Place entry, corner;
        bool pressed = false;
        const std::uint64_t deadline = thread->nowMs() + 60000;
        const auto watch = thread->addTimer(10, [&] {
            if (pressed)
                return;
            NativeHostWindow* focused = NativeHostWindow::fromNativeWindow(windows->focusedWindow());
            const bool shown = focused && focused->title() == String("Text Entry");
            if (!shown && thread->nowMs() < deadline)
                return;
            if (shown) {
                entry = placeOf(focused->nativeWindow());
                corner = placeOf(editor.nativeWindow());
            }
            pressed = editor.postMessage(UI::Native::Msg::WM_LBUTTONDOWN, UI::Native::Msg::MK_LBUTTON, 0);
        });
        String text("help");
        UI::Native::TextEntryPopup::runText(*editor.frame(), UI::Point{100, 10}, text,
                                            checked_value<int>(150), 0);
        thread->removeTimer(watch);
        ASSERT_GE(entry.width, 0) << "the entry never had the keyboard focus";
        EXPECT_EQ(entry.x - corner.x, 50);
        EXPECT_EQ(entry.y - corner.y, 2);
        EXPECT_EQ(entry.width, 300);
        EXPECT_EQ(entry.height, 36);
    });
}

// A tool window of 600 x 500 frame pixels is 1200 x 1000 of the screen's:
// opened at (100, 100) it is fitted to the work area at that size.
TEST_F(ScaledDisplayOnX, AToolWindowFitsTheWorkArea) {
    const Platform::ScreenRect area = system->workArea();
    onThreadAtDpi(192, [&area] {
        ScaledThread here;
        ASSERT_TRUE(here.windows);
        const std::unique_ptr<NativeHostWindow> tool = here.open("Tool", UI::Rect(100, 699, 100, 599), true);
        ASSERT_TRUE(tool) << "the tool window was never mapped";
        const Place place = placeOf(tool->nativeWindow());
        EXPECT_GE(place.x, area.x);
        EXPECT_GE(place.y, area.y);
        EXPECT_LE(place.x + place.width, area.x + area.width);
        EXPECT_LE(place.y + place.height, area.y + area.height);
        EXPECT_GT(place.width, area.width - 2) << "shrunk no more than to whole frame pixels";
        EXPECT_GT(place.height, area.height - 2) << "shrunk no more than to whole frame pixels";
    });
}

// A menu of three rows opened at (120, 130): a click in the middle of its
// third row, in the screen's pixels, chooses that row.
TEST_F(ScaledDisplayOnX, AClickChoosesTheMenuRowUnderThePointer) {
    onThreadAtDpi(192, [] {
        ScaledThread here;
        ASSERT_TRUE(here.windows);
        const auto& windows = here.windows;
        const auto& thread = here.loop;
        const std::unique_ptr<NativeHostWindow> owner = here.open("Owner", UI::Rect(60, 359, 40, 239), false);
        ASSERT_TRUE(owner) << "the owner's window was never mapped";
        UI::Native::NativePopupMenu menu;
        for (const char* text : {"A", "B", "C"})
            menu.addItem(false, String(text), false, 0, 0, nullptr, {}, {}, nullptr);
        const UI::Native::MenuTracker::Layout layout = UI::Native::MenuTracker::layout(menu);
        ASSERT_EQ(layout.rows.size(), 3u);
        const int x = 2 * (layout.width / 2);
        const int y = 2 * (layout.rows[2].top + layout.rows[2].height / 2);

        // The click once the menu holds the keyboard; Escape at the deadline.
        bool sent = false;
        const std::uint64_t deadline = thread->nowMs() + 60000;
        const auto watch = thread->addTimer(10, [&] {
            NativeHostWindow* focused = NativeHostWindow::fromNativeWindow(windows->focusedWindow());
            const bool shown = focused && focused->title() == String("Popup Menu");
            if (sent || (!shown && thread->nowMs() < deadline))
                return;
            sent = true;
            run(shown ? "xdotool mousemove --window " + idText(focused->nativeWindow()) + " " +
                            std::to_string(x) + " " + std::to_string(y) + " click 1"
                      : std::string("xdotool key Escape"));
        });
        const checked_value<std::int32_t> chosen = menu.track(owner->nativeWindow(), UI::Point{120, 130});
        thread->removeTimer(watch);
        ASSERT_TRUE(chosen.valid) << "no row was chosen";
        EXPECT_EQ(chosen.value, 2);
    });
}

// A message box is centred on the work area at its size on the screen.
TEST_F(ScaledDisplayOnX, AMessageBoxIsCentredOnTheWorkArea) {
    const Platform::ScreenRect area = system->workArea();
    onThreadAtDpi(192, [&area] {
        ScaledThread here;
        ASSERT_TRUE(here.windows);
        const auto& windows = here.windows;
        const auto& thread = here.loop;
        // Read once the box has the keyboard focus, then closed as its close
        // button would (also at the deadline, unread).
        Place box;
        bool closed = false;
        const std::uint64_t deadline = thread->nowMs() + 60000;
        const auto watch = thread->addTimer(10, [&] {
            NativeHostWindow* focused = NativeHostWindow::fromNativeWindow(windows->focusedWindow());
            const bool shown = focused && focused->title() == String("Centred");
            if (closed || (!shown && thread->nowMs() < deadline))
                return;
            closed = true;
            if (shown)
                box = placeOf(focused->nativeWindow());
            for (NativeHostWindow* window : NativeHostWindow::openWindows())
                if (window->title() == String("Centred"))
                    window->requestClose();
        });
        UI::Native::MessageBoxRequest request;
        request.caption = String("Centred");
        request.text = String("A box in the middle of the screen.");
        UI::Native::runMessageBox(request);
        thread->removeTimer(watch);
        ASSERT_GE(box.width, 0) << "the box never had the keyboard focus";
        EXPECT_LE(std::abs(2 * box.x + box.width - (2 * area.x + area.width)), 1)
            << box.x << " + " << box.width << " across " << area.width;
        EXPECT_LE(std::abs(2 * box.y + box.height - (2 * area.y + area.height)), 1)
            << box.y << " + " << box.height << " down " << area.height;
    });
}

// The help box with no help installed on this 1024 x 768 screen, at scales
// 1 and 2: wrapped to the screen, its OK button inside it.
TEST_F(ScaledDisplayOnX, ALongMessageIsWrappedToTheScreenAndItsButtonIsInsideTheBox) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        onThreadAtDpi(dpi, [] { XTest::expectALongMessageBoxWrapsAndItsButtonCloses(); });
    }
}

// The console's list of commands at scale 2 on this 1024 x 768 screen is
// taller than the screen: the box stays on it, its text scrolls with the
// keys and the wheel, and its OK button is inside it.
TEST_F(ScaledDisplayOnX, ATallMessageScrollsInsideTheScreenAndItsButtonIsInsideTheBox) {
    onThreadAtDpi(192, [] { XTest::expectATallMessageBoxScrollsAndItsButtonCloses(); });
}

} // namespace
