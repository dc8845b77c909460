/*
 * Paints a two-component slice of HSV space pixel by pixel and tracks a crosshair over it. Mouse
 * input and setPosition both end in setMarker, which clamps, stores and emits the position as
 * fractions, with a flag telling the two sources apart. Drawing computes each visible pixel
 * through colorAt and then lays the crosshair on top. Vertical positions are stored from the
 * bottom row, so they are flipped on the way in from the mouse and again on the way out to the
 * screen.
 */
#include "Canvas/UI/Widgets/colorpicker/ColorPickerGradient2D.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"

#include "params/UI/Rounding.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// index / (count - 1); a field one pixel wide or high is at 0.
double fieldFraction(int index, int count) {
    return count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 0.0;
}

// Rounds halves up, so 127.5 becomes 128. The clamp keeps a value just outside 0 to 255 from
// spilling into the neighbouring channel's byte when it is shifted.
std::uint32_t roundedChannel(double value) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

} // namespace

ColorPickerGradient2D::ColorPickerGradient2D(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {}

ColorPickerGradient2D::~ColorPickerGradient2D() = default;

void ColorPickerGradient2D::setMarker(int x, int y, bool byUser) {
    // The inner max keeps the upper bound at 0 or more when the window has no size; std::clamp is
    // undefined if its upper bound is below its lower one.
    m_x = std::clamp(x, 0, std::max(width() - 1, 0));
    m_y = std::clamp(y, 0, std::max(height() - 1, 0));
    invalidate();
    crosshairMoved.emit(fieldFraction(m_x, width()), fieldFraction(m_y, height()), byUser);
}

void ColorPickerGradient2D::setPosition(double xFraction, double yFraction) {
    // Positions snap to whole pixels, so the emitted fraction can differ from the requested one:
    // at width 201, 0.333 gives 66.6, is stored as 67 and is emitted as 0.335.
    setMarker(roundHalfAway(static_cast<float>(xFraction * (width() - 1))),
              roundHalfAway(static_cast<float>(yFraction * (height() - 1))), false);
    invalidate();
}

void ColorPickerGradient2D::setFixedComponent(double component) {
    m_fixed = component;
    invalidate();
}

std::uint32_t ColorPickerGradient2D::colorAt(int column, int row) const {
    const double x = fieldFraction(column, width());
    // Rows arrive counted from the top, so the flip gives the bottom row fraction 0.
    const double y = fieldFraction(height() - 1 - row, height());
    std::array<double, 3> rgb{};
    // The fixed component takes the argument slot of the strip's own component, and x and y fill
    // the remaining two in h, s, v order.
    switch (mode) {
    case 0:
        rgb = ColorPicker::hsvToRgb(m_fixed, x, y);
        break;
    case 1:
        rgb = ColorPicker::hsvToRgb(x, m_fixed, y);
        break;
    case 2:
        rgb = ColorPicker::hsvToRgb(x, y, m_fixed);
        break;
    default:
        return 0;
    }
    return 0xFF000000u | roundedChannel(rgb[0]) << 16 | roundedChannel(rgb[1]) << 8 | roundedChannel(rgb[2]);
}

void ColorPickerGradient2D::fillPixels(DrawContext& dc) const {
    auto* memory = dynamic_cast<MemoryDrawContext*>(&dc);
    if (!memory || !memory->bitmap() || !memory->bitmap()->hasPixels())
        return;
    Native::DIBSection& bitmap = *memory->bitmap();
    // Only what lies inside both the clip and the bitmap is written: the
    // field may hang over either edge.
    const Rect clip = dc.clipRect();
    const Point origin = dc.origin();
    // Clip edges are treated as inclusive, hence the - 1 on the bitmap's size and the <= in the
    // loops below.
    const int firstX = std::max(0, clip.left);
    const int lastX = std::min(clip.right, bitmap.width() - 1);
    const int firstY = std::max(0, clip.top);
    const int lastY = std::min(clip.bottom, bitmap.height() - 1);
    const int w = width();
    const int h = height();
    for (int i = 0; i < h; ++i) {
        const int y = origin.y + i;
        if (y < firstY || y > lastY)
            continue;
        std::uint32_t* row = bitmap.row(y);
        // Converts the visible span back to field columns. With origin.x at -10 and firstX at 0,
        // writing starts at column 10, so the index origin.x + j never goes below 0.
        const int jFrom = std::max(0, firstX - origin.x);
        const int jTo = std::min(w - 1, lastX - origin.x);
        for (int j = jFrom; j <= jTo; ++j)
            row[origin.x + j] = colorAt(j, i);
    }
}

void ColorPickerGradient2D::draw(DrawContext& dc) {
    if (mode < 0 || mode > 2)
        return;
    fillPixels(dc);
    const int mx = m_x;
    const int cy = height() - 1 - m_y;
    // The black lines are the white ones shifted one pixel right and down. They go first so that
    // the white cross covers them where they meet.
    dc.drawLine(Point{mx - 4, cy + 1}, Point{mx + 6, cy + 1}, 0xFF000000u, false, 255);
    dc.drawLine(Point{mx + 1, cy - 4}, Point{mx + 1, cy + 6}, 0xFF000000u, false, 255);
    dc.drawLine(Point{mx - 5, cy}, Point{mx + 5, cy}, 0xFFFFFFFFu, false, 255);
    dc.drawLine(Point{mx, cy - 5}, Point{mx, cy + 5}, 0xFFFFFFFFu, false, 255);
    Window::draw(dc);
}

bool ColorPickerGradient2D::leftButtonDown(Point point, std::uint32_t) {
    // Capture lets a drag continue outside the field, with setMarker holding the crosshair at the
    // edge until the button is released.
    frame().setMouseCapture(this);
    setMarker(point.x, height() - 1 - point.y, true);
    return true;
}

bool ColorPickerGradient2D::leftButtonUp(Point, std::uint32_t) {
    frame().releaseMouseCapture();
    return true;
}

bool ColorPickerGradient2D::mouseMove(Point point, std::uint32_t) {
    setMarker(point.x, height() - 1 - point.y, true);
    return true;
}

} // namespace UI
