#include "CanvasFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

using UITest::RecordingWindow;

namespace {

// The canvas, its frames and their windows belong to the thread that made
// the canvas. Their entry points throw on any other thread; taking them
// apart elsewhere (a host deleting the instance once that thread has ended)
// passes.
class UiThreadRulesTest : public UITest::CanvasFixture {
protected:
    UiThreadRulesTest() { frame().setPaintingEnabled(true); }

    // The error one call raised on a thread of its own; empty when none.
    static std::string errorOnAnotherThread(const std::function<void()>& call) {
        std::string error;
        std::thread other([&] {
            try {
                call();
            } catch (const std::logic_error& thrown) {
                error = thrown.what();
            }
        });
        other.join();
        return error;
    }
};

struct EntryPoint {
    const char* operation;
    std::function<void()> call;
};

TEST_F(UiThreadRulesTest, EntryPointsThrowOnAnotherThreadAndChangeNothing) {
    RecordingWindow* root = make("Root", nullptr, UI::Rect(0, 19, 0, 19));
    RecordingWindow* child = make("Child", root, UI::Rect(0, 9, 0, 9));
    host->deliverUpdate();
    const EntryPoint entryPoints[] = {
        {"UI::Window::Window", [&] { new RecordingWindow(frame(), root, "Late", log); }},
        {"UI::Window::setGeometry", [&] { child->setGeometry(5, 5, 4, 4); }},
        {"UI::Window::hide", [&] { child->hide(); }},
        {"UI::Window::invalidate", [&] { child->invalidate(); }},
        {"UI::Window::reparent", [&] { child->reparent(nullptr); }},
        {"UI::Frame::Frame",
         [&] { UI::Frame other(*canvas, UI::Point(0, 0), "Other", UI::Rect(0, 9, 0, 9)); }},
        {"UI::Frame::handleMouseEvent", [&] { frame().handleMouseEvent(6, UI::Point(3, 3), 0, 0); }},
        {"UI::Frame::handleKeyEvent", [&] { frame().handleKeyEvent(0, 0x41, 0, 0, false); }},
        {"UI::Frame::setFocusWindow", [&] { frame().setFocusWindow(child); }},
        {"UI::Frame::startTimer", [&] { frame().startTimer(child, 10, false); }},
        {"UI::Frame::paint", [&] { frame().paint(true); }},
        {"UI::Canvas::onTick", [&] { canvas->onTick(); }},
        {"UI::Canvas::setPaletteColor", [&] { canvas->setPaletteColor("Late Color", 0xFF00FF00u); }},
        {"UI::Canvas::setValueForKey", [&] { canvas->setValueForKey("Late Key", boost::any(1)); }},
    };
    for (const EntryPoint& entry : entryPoints) {
        EXPECT_EQ(errorOnAnotherThread(entry.call),
                  std::string(entry.operation) + " called on a thread other than its user-interface thread")
            << entry.operation;
    }
    EXPECT_EQ(root->childList(), std::vector<UI::Window*>{child});
    EXPECT_EQ(child->rect(), UI::Rect(0, 9, 0, 9));
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(frame().focusWindow(), nullptr);
    EXPECT_TRUE(frame().dirtyRects().empty());
    EXPECT_EQ(canvas->frames().size(), 1u);
    EXPECT_FALSE(canvas->getPaletteColor("Late Color").valid);
    EXPECT_TRUE(canvas->valueForKey("Late Key").empty());
}

// A host deletes the instance on its own thread once the one that made the
// editor has ended: the host window, its frame and their windows, visible
// ones too, and the canvas go there without a throw.
TEST_F(UiThreadRulesTest, TheTeardownMayRunOnAnotherThread) {
    RecordingWindow* root = make("Root", nullptr, UI::Rect(0, 19, 0, 19));
    make("Child", root, UI::Rect(0, 9, 0, 9));
    std::string error = "no teardown ran";
    std::thread other([&] {
        try {
            host.reset();
            canvas.reset();
            error.clear();
        } catch (const std::exception& thrown) {
            error = thrown.what();
        }
    });
    other.join();
    EXPECT_EQ(error, "");
}

} // namespace
