#pragma once

#include "Canvas/UI/Widgets/display/Text.h"

namespace UI::Tamsel {

class ControlBackground;

// A family slider's value readout: a text over a control background that
// lights up under the mouse; the background covers the text from its third
// row and leaves its bottom row free.
//
// User-interface thread only.
class SliderReadoutText : public Text {
public:
    SliderReadoutText(Frame& frame, Window* parent, const String& name);
    ~SliderReadoutText() override;

    ControlBackground* background() const { return m_background; }
    void setBackgroundVisible(bool visible);

    void draw(DrawContext& dc) override;
    void alphaChanged() override;
    void geometryChanged() override;

private:
    ControlBackground* m_background = nullptr;
};

} // namespace UI::Tamsel
