/*
 * Keeps a marker row counted from the bottom and paints one HSV component as a stack of horizontal
 * lines. Mouse presses and moves flip the window's y and pass through setMarker, which clamps,
 * stores, asks for a repaint and emits the row's fraction. setValue takes the same path with
 * byUser false, so listeners hear programmatic moves too and must check that flag.
 */
#include "Canvas/UI/Widgets/colorpicker/ColorPickerGradient1D.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"

#include <algorithm>

namespace UI {

namespace {

// row / (rows - 1) within 0..1; a strip of one row (or none) is at 0.
double stripFraction(int row, int rows) {
    if (rows <= 1)
        return 0.0;
    // Dividing by rows - 1 lets the end rows reach exactly 0 and 1: of 101 rows, row 25 gives
    // 0.25.
    return std::clamp(static_cast<double>(row) / static_cast<double>(rows - 1), 0.0, 1.0);
}

} // namespace

ColorPickerGradient1D::ColorPickerGradient1D(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {}

ColorPickerGradient1D::~ColorPickerGradient1D() = default;

void ColorPickerGradient1D::setMarker(int row, bool byUser) {
    const int last = std::max(height() - 1, 0);
    row = std::clamp(row, 0, last);
    // With 101 rows, hue marker 100 and a request for row 0, nothing is stored or emitted, while
    // row 1 would be accepted. The last > 0 test exempts a one-row strip, where both ends are row
    // 0 and every call would otherwise be dropped.
    if (mode == 0 && last > 0 && ((row == 0 && m_markerRow == last) || (row == last && m_markerRow == 0)))
        return;
    m_markerRow = row;
    invalidate();
    markerMoved.emit(stripFraction(row, height()), byUser);
}

void ColorPickerGradient1D::setValue(double fraction) {
    // The cast truncates: at height 101 a fraction of 0.999 gives 99.9 and lands on row 99.
    setMarker(static_cast<int>(static_cast<double>(height() - 1) * fraction), false);
    invalidate();
}

void ColorPickerGradient1D::setOtherComponents(double first, double second) {
    m_other[0] = first;
    m_other[1] = second;
    invalidate();
}

void ColorPickerGradient1D::draw(DrawContext& dc) {
    if (mode < 0 || mode > 2)
        return;
    const int h = height();
    const int w = width();
    for (int r = 0; r < h; ++r) {
        const double t = stripFraction(r, h);
        std::array<double, 3> rgb{};
        if (mode == 0)
            rgb = ColorPicker::hsvToRgb(t, 1.0, 0.5);
        else if (mode == 1)
            rgb = ColorPicker::hsvToRgb(m_other[0], t, m_other[1]);
        else
            rgb = ColorPicker::hsvToRgb(m_other[0], m_other[1], t);
        // Channels are truncated here, so 127.5 is drawn as 127.
        const std::uint32_t color = 0xFF000000u | static_cast<std::uint32_t>(rgb[0]) << 16 |
                                    static_cast<std::uint32_t>(rgb[1]) << 8 |
                                    static_cast<std::uint32_t>(rgb[2]);
        const int y = h - 1 - r;
        dc.drawLine(Point{3, y}, Point{w - 4, y}, color, true, drawAlpha());
    }
    // The marker spans the full width, while the gradient lines stop three pixels short of each
    // side, so its ends stay visible against any colour.
    const int markerY = h - 1 - m_markerRow;
    dc.drawLine(Point{0, markerY}, Point{w - 1, markerY}, 0xFFFFFFFFu, false, 255);
    Window::draw(dc);
}

bool ColorPickerGradient1D::leftButtonDown(Point point, std::uint32_t) {
    // Capture keeps the drag coming after the pointer leaves the strip; setMarker then pins the
    // marker to the nearer end row.
    frame().setMouseCapture(this);
    setMarker(height() - 1 - point.y, true);
    return true;
}

bool ColorPickerGradient1D::leftButtonUp(Point, std::uint32_t) {
    frame().releaseMouseCapture();
    return true;
}

bool ColorPickerGradient1D::mouseMove(Point point, std::uint32_t) {
    setMarker(height() - 1 - point.y, true);
    return true;
}

} // namespace UI
