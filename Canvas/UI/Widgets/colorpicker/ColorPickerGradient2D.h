#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"

namespace UI {

// The colour picker's field: the two HSV components the strip does not
// show, the first across (0 at the left) and the second up (0 at the
// bottom), the strip's component held fixed, with a white crosshair that has
// a black shadow. `mode` is the strip's component: 0 gives saturation across
// and value up, 1 hue and value, 2 hue and saturation. The field writes its
// pixels straight into the memory draw context's bitmap (opaque, unscaled,
// within the clip); other draw contexts get only the crosshair.
//
// User-interface thread only.
class ColorPickerGradient2D : public Window {
public:
    ColorPickerGradient2D(Frame& frame, Window* parent, const String& name);
    ~ColorPickerGradient2D() override;

    // The crosshair's x and y fractions (y from the bottom row) and whether
    // the user moved it.
    Signal<double, double, bool> crosshairMoved;

    int mode = 0;

    // y counted from the bottom row.
    int crosshairX() const { return m_x; }
    int crosshairY() const { return m_y; }
    void setMarker(int x, int y, bool byUser);
    // Places the crosshair at fractions of the field, not by the user.
    void setPosition(double xFraction, double yFraction);
    void setFixedComponent(double component);
    double fixedComponent() const { return m_fixed; }

    // The opaque pixel at a window point, from the component values; 0 for
    // a mode that draws nothing.
    std::uint32_t colorAt(int column, int row) const;

    void draw(DrawContext& dc) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;

private:
    void fillPixels(DrawContext& dc) const;

    int m_x = 0;
    int m_y = 0;
    // Replaced by a value in 0..1 before any use.
    double m_fixed = 120.0;
};

} // namespace UI
