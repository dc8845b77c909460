#pragma once

#include "DrawRecorder.h"
#include "FixedMetricsFontEngine.h"

#include "Canvas/UI/CanvasFixture.h"
#include "Canvas/UI/InputEventKinds.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/ResourceArchive.h"
#include "kvbase/util/Trackable.h"

#include "platform/FontEngine.h"
#include "platform/InProcessClipboard.h"
#include "platform/PlatformServices.h"

#include <clocale>
#include <memory>

// Texts in failure messages.
inline void PrintTo(const String& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace WidgetTest {

// What the widget fixture installs below the canvas. A base of its own, so
// that it is made before the canvas fixture installs it.
struct WidgetPlatformSeams {
    // What the widgets copy and paste, the test's own and empty at the
    // start; the text entry's answers are platform->textEntryAnswers.
    std::shared_ptr<Platform::InProcessClipboard> clipboard =
        std::make_shared<Platform::InProcessClipboard>();

    Platform::PlatformServices widgetPlatform() const {
        Platform::PlatformServices seams;
        seams.fontEngine = std::make_shared<FixedMetricsFontEngine>();
        seams.clipboard = clipboard;
        return seams;
    }
};

// The headless canvas every widget test stands on: a canvas and a main frame
// (200 x 100 by default) on the fake platform, the clock in the test's hand,
// and font 0 of the canvas a fixed-metrics font (6 pixels a byte, 13 high),
// so that sizes and positions are exact. Events go through the frame as a
// user's would: hit testing, capture and focus included.
class WidgetFixture : protected WidgetPlatformSeams, public UITest::CanvasFixture {
protected:
    static constexpr int kCharWidth = FixedMetricsFontFace::kAdvance;
    static constexpr int kLineHeight = FixedMetricsFontFace::kLineHeight;

    static constexpr std::uint32_t kControl = 0x08;
    static constexpr std::uint32_t kShift = 0x10;
    static constexpr std::uint32_t kAlt = 0x40;

    WidgetFixture()
        : UITest::CanvasFixture(widgetPlatform()) {
        std::setlocale(LC_ALL, "C");
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = FixedMetricsFontEngine::kPath;
        spec.antialiasMode = 1;
        canvas->setFont(0, std::make_shared<UI::Font>(*canvas, spec));
    }

    UI::Font& font() { return *canvas->font(); }

    // The frame's clock moves on and the frame runs its timers and
    // animations once.
    void advance(std::int64_t ms) {
        clock.advanceMs(ms);
        frame().tick();
    }

    // Mouse events at a point of the frame (the window's frame position plus
    // a point in its own coordinates, for the helpers taking a window).
    bool mouse(std::int32_t kind, UI::Point framePoint, std::uint32_t flags = 0) {
        return frame().handleMouseEvent(kind, framePoint, flags, 0);
    }
    static UI::Point at(const UI::Window& window, UI::Point local) {
        return UI::Point{window.framePosition().x + local.x, window.framePosition().y + local.y};
    }
    static UI::Point centre(const UI::Window& window) {
        return at(window, UI::Point{window.width() / 2, window.height() / 2});
    }
    bool press(const UI::Window& window, std::uint32_t flags = 0) {
        return mouse(UITest::kLeftDown, centre(window), flags | UITest::kLeftButton);
    }
    bool release(const UI::Window& window, std::uint32_t flags = 0) {
        return mouse(UITest::kLeftUp, centre(window), flags);
    }
    bool releaseAt(UI::Point framePoint, std::uint32_t flags = 0) {
        return mouse(UITest::kLeftUp, framePoint, flags);
    }
    bool moveTo(UI::Point framePoint, std::uint32_t flags = UITest::kLeftButton) {
        return mouse(UITest::kMove, framePoint, flags);
    }
    void click(const UI::Window& window, std::uint32_t flags = 0) {
        press(window, flags);
        release(window, flags);
    }
    bool key(std::uint32_t code, std::uint32_t modifiers = 0, bool repeat = false) {
        return frame().handleKeyEvent(UITest::kKeyDown, code, 0, modifiers, repeat);
    }
    bool keyUp(std::uint32_t code, std::uint32_t modifiers = 0) {
        return frame().handleKeyEvent(UITest::kKeyUp, code, 0, modifiers, false);
    }

    // Draws one window into a recorder at the window's own origin: the ops
    // come out in the window's coordinates.
    static void drawAlone(UI::Window& window, DrawRecorder& recorder) {
        recorder.setOrigin(UI::Point{});
        recorder.setClipRect(UI::Rect(0, window.width() - 1, 0, window.height() - 1));
        window.draw(recorder);
    }

    // Tracks the test's own signal connections.
    Trackable observer;
};

} // namespace WidgetTest
