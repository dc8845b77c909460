#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"

namespace UI {

// The colour picker's strip: one HSV component from bottom (0) to top (1)
// as one line per row, the other two components held fixed, and a white
// marker row. `mode` picks the component (0 hue, 1 saturation, 2 value); the
// hue strip is drawn at saturation 1 and value 0.5. Dragging moves the
// marker; in hue mode a jump from one end row straight to the other is
// ignored, so the hue does not flip across its wrap.
//
// User-interface thread only.
class ColorPickerGradient1D : public Window {
public:
    ColorPickerGradient1D(Frame& frame, Window* parent, const String& name);
    ~ColorPickerGradient1D() override;

    // The marker's fraction of the strip (0 at the bottom row) and whether
    // the user moved it.
    Signal<double, bool> markerMoved;

    int mode = 0;

    // Counted from the bottom row.
    int markerRow() const { return m_markerRow; }
    void setMarker(int row, bool byUser);
    // Places the marker at a fraction of the strip, not by the user.
    void setValue(double fraction);
    // The two components the strip does not vary, in component order (hue
    // and value in mode 1, hue and saturation in mode 2).
    void setOtherComponents(double first, double second);
    double firstOtherComponent() const { return m_other[0]; }
    double secondOtherComponent() const { return m_other[1]; }

    void draw(DrawContext& dc) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;

private:
    int m_markerRow = 0;
    double m_other[2] = {0.0, 0.0};
};

} // namespace UI
