#pragma once

#include "FakeCanvasServices.h"
#include "FakeHostWindow.h"
#include "FakePlatformSupport.h"
#include "RecordingWindow.h"

#include "support/TempSettingsHome.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/ToolkitSeams.h"

#include "support/ManualClock.h"

#include "kvbase/util/ResourceArchive.h"
#include "kvbase/util/Time.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace UI {
// Rectangles in failure messages.
inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << rect.toString().toStdString();
}
} // namespace UI

namespace UITest {

// One canvas in a temporary settings home, with the fake platform and
// services installed, the clock under the test's hand (Util::tickCount reads
// `clock`), and a main host window whose native window is open and has the
// keyboard focus. A fixture built on it hands its own platform seams (font
// engine, clipboard) to the constructor, so that the whole toolkit is
// installed in one step before the canvas is made.
class CanvasFixture : public ::testing::Test {
protected:
    CanvasFixture()
        : CanvasFixture(Platform::PlatformServices{}) {}
    explicit CanvasFixture(Platform::PlatformServices platformSeams) {
        Util::setPerformanceCounter(&clock);
        UI::installToolkitSeams(UI::ToolkitSeams{
            .platform = std::move(platformSeams),
            .platformSupport = platform,
            .canvasServices = services,
        });
        canvas = std::make_unique<UI::Canvas>("Test", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
        host = std::make_unique<FakeHostWindow>(*canvas, "Main");
        host->open();
        platform->focused = host->nativeWindow();
    }
    ~CanvasFixture() override {
        host.reset();
        canvas.reset();
        UI::installToolkitSeams(UI::ToolkitSeams{});
        Util::ResourceArchive::instance().setSettings("", false);
        Util::setPerformanceCounter(nullptr);
    }

    UI::Frame& frame() { return *host->frame(); }

    // A window of the main frame that logs into `log`.
    RecordingWindow* make(const String& name, UI::Window* parent, const UI::Rect& rect) {
        auto* window = new RecordingWindow(frame(), parent, name, log);
        window->setGeometry(rect.left, rect.top, static_cast<int>(rect.width()),
                            static_cast<int>(rect.height()));
        return window;
    }

    TempSettingsHome home;
    Platform::ManualClock clock{1'000'000};
    std::shared_ptr<FakePlatformSupport> platform = std::make_shared<FakePlatformSupport>();
    std::shared_ptr<FakeCanvasServices> services = std::make_shared<FakeCanvasServices>();
    std::unique_ptr<UI::Canvas> canvas;
    std::unique_ptr<FakeHostWindow> host;
    std::vector<std::string> log;
};

} // namespace UITest
