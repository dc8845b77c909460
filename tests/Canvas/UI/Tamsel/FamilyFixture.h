#pragma once

#include "Canvas/UI/Widgets/ArchiveImages.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include "params/FloatParamMemory.h"

#include <boost/any.hpp>

#include <algorithm>
#include <vector>

namespace FamilyTest {

using WidgetTest::DrawRecorder;

// The widget fixture with a folder of pictures the family's windows find by
// their archive names.
class FamilyFixture : public WidgetTest::WidgetFixture {
protected:
    FamilyFixture() {
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 200, 100);
    }
    // The windows go before the parameter they follow.
    ~FamilyFixture() override { delete panel; }

    // Makes the frame answer "GammaCorrection" with `gamma`, first set to
    // the value; windows made afterwards follow it.
    void publishGamma(float value = 0.0f) {
        gamma.setValue(value);
        canvas->setValueForKey("GammaCorrection", boost::any(static_cast<Controller::FloatParam*>(&gamma)));
    }

    // Whether a repaint of the whole window is pending; clears the list.
    bool takeWholeRepaint(const UI::Window& window) {
        const UI::Rect whole = window.frameRect();
        const std::vector<UI::Rect>& dirty = frame().dirtyRects();
        const bool found = std::any_of(dirty.begin(), dirty.end(), [&](const UI::Rect& rect) {
            return rect.left <= whole.left && rect.right >= whole.right && rect.top <= whole.top &&
                   rect.bottom >= whole.bottom;
        });
        frame().paint(false);
        return found;
    }

    // The images one draw of the window draws, in order.
    std::vector<DrawRecorder::Op> drawnImages(UI::Window& window) {
        DrawRecorder dc;
        dc.setOrigin(UI::Point{});
        window.draw(dc);
        return dc.of(DrawRecorder::Kind::Image);
    }

    WidgetTest::ArchiveImages images{home.root()};
    Controller::FloatParamMemory gamma{0.0f, value_range<float>{-100.0f, 100.0f}, String()};
    // The parent of the windows under test.
    UI::Window* panel = nullptr;
};

} // namespace FamilyTest
