#pragma once

#include "support/CommandOutput.h"

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace XTest {

// The first box a user meets: the editor's help button with no help
// installed. One line of its own, far wider than a small screen.
inline constexpr const char* kHelpNotInstalledCaption = "Unable to Launch Help";
inline constexpr const char* kHelpNotInstalledText =
    "Quorlan Qx could not display the documentation because it could not find the help documentation "
    "installed at the expected location.  Reinstall Qx to restore the help files.";

// A box of the console's command list with that many commands: one short
// line each, far more lines than a small screen has room for at scale 2.
inline std::string consoleCommandsText(int count) {
    std::string text = "Type \"help <command>\" for more information on a command:\n";
    for (int i = 0; i < count; ++i)
        text += "command" + std::to_string(i) + "\n";
    return text;
}

struct MessageBoxCase {
    const char* caption;
    std::string text;
    UI::Native::MessageIcon icon;
    // The text is wrapped to about two thirds of the work area's width.
    bool wrappedToTwoThirds;
    // The text is taller than the work area: it scrolls with End and the
    // wheel (the box's picture changes with each).
    bool scrolls;
};

// Shows the box on the calling thread's display (at the scale its
// connection has) and uses it as a user would: once it shows, its OK button
// (the default button's blue outline) is found in the window's pixels and
// clicked with xdotool. The box fits the work area and the button is inside
// it: the click closes it.
inline void expectAMessageBoxFitsAndItsButtonCloses(const MessageBoxCase& box) {
    const auto windows = Platform::WindowSystem::forCurrentThread();
    ASSERT_TRUE(windows);
    const auto loop = Platform::RunLoop::forCurrentThread();
    const Platform::ScreenRect area = windows->workArea();
    const float scale = windows->scaleFactor();
    struct Seen {
        int x = 0, y = 0, width = 0, height = 0;
        int left = -1, right = -1, top = -1, bottom = -1;
    } seen;
    bool clicked = false;
    bool forced = false;
    // Scrolling: the picture before a key or the wheel, and the steps seen.
    std::vector<std::uint32_t> before;
    int scrollStep = 0;
    const std::uint64_t deadline = loop->nowMs() + 60000;
    const auto watch = loop->addTimer(10, [&] {
        if (clicked || forced)
            return;
        UI::Native::NativeHostWindow* shown = nullptr;
        for (UI::Native::NativeHostWindow* window : UI::Native::NativeHostWindow::openWindows())
            if (window->title() == String(box.caption))
                shown = window;
        if (shown && shown->isVisible()) {
            std::vector<std::uint32_t> pixels;
            std::int32_t width = 0;
            std::int32_t height = 0;
            const auto place = windows->screenRect(shown->nativeWindow());
            if (place && windows->readPixels(shown->nativeWindow(), pixels, width, height)) {
                Seen found{place->x, place->y, width, height};
                for (std::int32_t y = 0; y < height; ++y) {
                    for (std::int32_t x = 0; x < width; ++x) {
                        if ((pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF) != 0x0078D7)
                            continue;
                        found.left = found.left < 0 ? x : std::min(found.left, x);
                        found.right = std::max(found.right, x);
                        found.top = found.top < 0 ? y : std::min(found.top, y);
                        found.bottom = std::max(found.bottom, y);
                    }
                }
                // The whole outline, drawn: as wide as a button at the scale.
                const bool whole = found.right - found.left + 1 >= static_cast<int>(70 * scale);
                const std::string id = std::to_string(shown->nativeWindow());
                if (whole && box.scrolls && scrollStep < 2) {
                    // End, then the wheel up over the text: each shows
                    // other lines.
                    if (before.empty()) {
                        before = pixels;
                        TestSupport::commandOutput(
                            scrollStep == 0 ? std::string("xdotool key End")
                                            : "xdotool mousemove --window " + id + " " +
                                                  std::to_string(width / 2) + " " + std::to_string(height / 3) +
                                                  " click 4");
                    } else if (pixels != before) {
                        before.clear();
                        ++scrollStep;
                    }
                    if (loop->nowMs() < deadline)
                        return;
                }
                if (whole && (!box.scrolls || scrollStep == 2)) {
                    seen = found;
                    clicked = true;
                    TestSupport::commandOutput("xdotool mousemove --window " + id + " " +
                                               std::to_string((found.left + found.right) / 2) + " " +
                                               std::to_string((found.top + found.bottom) / 2) + " click 1");
                    return;
                }
            }
        }
        if (loop->nowMs() < deadline)
            return;
        forced = true;
        for (UI::Native::NativeHostWindow* window : UI::Native::NativeHostWindow::openWindows())
            if (window->title() == String(box.caption))
                window->requestClose();
    });
    UI::Native::MessageBoxRequest request;
    request.caption = String(box.caption);
    request.text = String(box.text.c_str());
    request.icon = box.icon;
    UI::Native::runMessageBox(request);
    loop->removeTimer(watch);
    EXPECT_TRUE(clicked) << "no whole OK button showed in the box (" << seen.width << " x " << seen.height
                         << ")";
    EXPECT_FALSE(forced) << "the click on the OK button did not close the box";
    if (box.scrolls)
        EXPECT_EQ(scrollStep, 2) << "the text did not scroll with " << (scrollStep == 0 ? "End" : "the wheel");
    EXPECT_GE(seen.x, area.x);
    EXPECT_GE(seen.y, area.y);
    EXPECT_LE(seen.x + seen.width, area.x + area.width);
    EXPECT_LE(seen.y + seen.height, area.y + area.height);
    if (box.wrappedToTwoThirds)
        EXPECT_LE(seen.width, area.width * 2 / 3 + 1)
            << "the text was not wrapped to about two thirds of the screen";
}

inline void expectALongMessageBoxWrapsAndItsButtonCloses() {
    expectAMessageBoxFitsAndItsButtonCloses(
        {kHelpNotInstalledCaption, kHelpNotInstalledText, UI::Native::MessageIcon::Warning, true, false});
}

// The console's list of commands, taller than the screen: the box stays on
// it, its text scrolls and its OK button closes it.
inline void expectATallMessageBoxScrollsAndItsButtonCloses() {
    expectAMessageBoxFitsAndItsButtonCloses(
        {"Console Commands List", consoleCommandsText(60), UI::Native::MessageIcon::None, false, true});
}

} // namespace XTest
