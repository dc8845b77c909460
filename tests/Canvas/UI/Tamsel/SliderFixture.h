#pragma once

#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/sliders/Slider.h"

#include <vector>

namespace FamilyTest {

// The family fixture with the sliders' default handles in the archive, at
// their archive sizes; the fat slider's handle is left out, so that a fat
// slider shows how a slider without any handle picture behaves.
class SliderFixture : public FamilyFixture {
protected:
    static constexpr int kHandleWidth = 15;
    static constexpr int kHandleHeight = 21;

    SliderFixture() {
        images.addNamed("png/SliderHandleHorizontal.png", kHandleWidth, kHandleHeight, 0xFF808080u);
        images.addNamed("png/SliderHandleVertical.png", 21, 17, 0xFF808080u);
        images.addNamed("png/SliderHandleHorizontal_Popover.png", 13, 12, 0xFF808080u);
    }

    UI::Tamsel::Slider* makeSlider(int orientation = 0, std::int32_t type = UI::Tamsel::Slider::Standard,
                                   UI::Window* parent = nullptr) {
        return new UI::Tamsel::Slider(frame(), parent ? parent : panel, "Level", orientation, type, false);
    }
};

// A recorder that also keeps every clip the drawing sets.
class ClipRecorder : public DrawRecorder {
public:
    using DrawRecorder::DrawRecorder;

    void setClipRect(const UI::Rect& clip) override {
        clips.push_back(clip);
        DrawRecorder::setClipRect(clip);
    }

    std::vector<UI::Rect> clips;
};

} // namespace FamilyTest
