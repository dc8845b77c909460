/*
 * Draws one straight segment from corner to corner of the window, so its direction and length
 * follow from the geometry alone. The constructor settles the colour first and the geometry last.
 * A palette name is applied after an explicit colour and wins over it, and the same lookup runs
 * again when the colours are refreshed.
 */
#include "Canvas/UI/Widgets/display/Line.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI {

Line::Line(Frame& frame, Window* parent, const String& name, std::int32_t layoutOrigin,
           checked_value<Rect> rect, checked_value<std::uint32_t> color,
           checked_value<String> paletteColorName)
    : Window(frame, parent, name, layoutOrigin)
    , m_paletteColorName(paletteColorName) {
    setEnabled(false);
    if (color.valid)
        setColor(color.value);
    if (m_paletteColorName.valid) {
        // A name the palette lacks leaves the line invisible, not in a
        // colour nobody chose.
        if (!takePaletteColor(*this, m_paletteColorName.value)) {
            setColor(0);
            setAlphaProperty(0);
        }
    }
    if (rect.valid)
        setGeometry(rect.value.left, rect.value.top, rect.value.width(), rect.value.height());
    else
        setGeometry(0, 0, 100, 100);
}

Line::~Line() = default;

void Line::draw(DrawContext& dc) {
    // Both ends are pixels of the window: 100 x 1 draws from (0, 0) to (99, 0).
    dc.drawLine(Point{0, 0}, Point{width() - 1, height() - 1}, color(), false, drawAlpha());
    Window::draw(dc);
}

void Line::colorsRefreshed() {
    if (m_paletteColorName.valid)
        takePaletteColor(*this, m_paletteColorName.value);
}

} // namespace UI
