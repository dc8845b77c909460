#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI {

// One straight line across the window, from its top-left to its
// bottom-right pixel, in its "Color" at its effective alpha: one pixel high
// gives a horizontal line, one pixel wide a vertical one. Disabled, so the
// mouse passes through. With a palette colour name, "Color" and "Alpha"
// follow that palette entry.
//
// User-interface thread only.
class Line : public Window {
public:
    // layoutOrigin: a Window::LayoutSaveMode. Without a rectangle the line
    // is 100 x 100 at (0, 0).
    Line(Frame& frame, Window* parent, const String& name, std::int32_t layoutOrigin,
         checked_value<Rect> rect = {}, checked_value<std::uint32_t> color = {},
         checked_value<String> paletteColorName = {});
    ~Line() override;

    void draw(DrawContext& dc) override;
    void colorsRefreshed() override;

private:
    checked_value<String> m_paletteColorName;
};

} // namespace UI
