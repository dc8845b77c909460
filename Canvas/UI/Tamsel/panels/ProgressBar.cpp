/*
 * Draws the filled part of a progress bar as a stack of horizontal lines over the control
 * background. The setters store the new state and invalidate; draw turns the stored fraction into
 * a line length and shades the lines from light to dark.
 */
#include "Canvas/UI/Tamsel/panels/ProgressBar.h"

#include "Canvas/UI/DrawContext.h"

#include <algorithm>
#include <cmath>

namespace UI::Tamsel {

namespace {

// A channel of the colour, 0..255.
std::uint32_t progressChannel(std::uint32_t color, int shift) {
    return (color >> shift) & 0xFFu;
}

} // namespace

ProgressBar::ProgressBar(Frame& frame, Window* parent, const String& name)
    : ControlBackground(frame, parent, name, 0) {
    setHeight(kHeight);
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::setProgress(float progress) {
    // NaN counts as empty.
    const float clamped = progress >= 0.0f ? std::min(progress, 1.0f) : 0.0f;
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    invalidate();
}

void ProgressBar::setProgressVisible(bool visible) {
    if (visible == m_progressVisible)
        return;
    m_progressVisible = visible;
    invalidate();
}

void ProgressBar::draw(DrawContext& dc) {
    ControlBackground::draw(dc);
    if (!m_progressVisible)
        return;
    const int W = width() - 1;
    const int H = height() - 1;
    // At width 100 the full length is 96, so half progress gives 48. Below 3 the edge lines, which
    // start at column 3, would run backwards, so nothing is drawn.
    const int end = int(float(W - 3) * m_progress);
    if (end < 3)
        return;
    const std::uint32_t c = color();
    const int n = H - 3;
    for (int i = 0; i < n; ++i) {
        // With height 13 there are 9 lines and f runs from 0 to 8/9. A channel of 100 starts at
        // (100 + 255) / 2 = 177 and ends at 108.
        const float f = float(i) / float(n);
        std::uint32_t line = 0xFF000000u;
        for (int shift : {16, 8, 0}) {
            const std::uint32_t own = progressChannel(c, shift);
            const std::uint32_t light = (own + 255u) / 2u;
            line |= std::uint32_t(float(light) * (1.0f - f) + float(own) * f) << shift;
        }
        // The first and last lines are one pixel shorter at both ends, which rounds the corners.
        const bool edge = i == 0 || i == n - 1;
        const bool softened = i == 1 || i == n - 2;
        const Point from{edge ? 3 : 2, i + 2};
        const Point to{edge ? end : end + 1, i + 2};
        dc.drawLine(from, to, line, softened, 255);
    }
}

} // namespace UI::Tamsel
