#pragma once

#include "Canvas/UI/Window.h"

#include <cstdint>

namespace UI::Tamsel {

// A translucent wash of one colour over its whole rectangle, dimming or
// tinting what lies beneath it. "Color Overlay" gives the colour (its alpha
// byte unused) and "Color Alpha" the strength (its low byte); changes show
// at the next repaint of the area. The window's own alpha is not applied
// and its children are never drawn.
//
// User-interface thread only.
class SimpleOverlay : public Window {
public:
    SimpleOverlay(Frame& frame, Window* parent, const String& name);
    ~SimpleOverlay() override;

    std::uint32_t overlayColor() const { return m_overlayColor; }
    std::uint32_t overlayAlpha() const { return m_overlayAlpha; }

    void draw(DrawContext& dc) override;

private:
    std::uint32_t m_overlayColor = 0xFFFFFFFFu;
    std::uint32_t m_overlayAlpha = 68;
};

} // namespace UI::Tamsel
