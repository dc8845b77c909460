// Design mode's overlay: guide image, cursor guides, guide lines, design
// grids, selection frames and handles, hover frame, measurement hints and the
// rubber band, drawn over the frame's windows in that order.

#include "Canvas/UI/Design/Design.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/DesignGeometry.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Window.h"

#include "params/BoolParam.h"
#include "params/FloatParam.h"

#include <algorithm>
#include <cmath>

namespace UI {

using namespace DesignGeometry;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kCyan = 0xFF00FFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBandGrey = 0xFFC8C8C8;
constexpr std::uint32_t kFirstGridGrey = 0xFF898989;
constexpr std::uint8_t kGuideLineAlpha = 136;
constexpr std::uint8_t kHintBoxAlpha = 187;
constexpr std::uint8_t kBandBoxAlpha = 136;

void fill(DrawContext& dc, const Rect& rect, std::uint32_t color, std::uint8_t alpha = 255) {
    if (!rect.isEmpty())
        dc.drawRect(rect, DrawContext::DrawMode::Fill, color, alpha);
}

void outline(DrawContext& dc, const Rect& rect, std::uint32_t color) {
    if (!rect.isEmpty())
        dc.drawRect(rect, DrawContext::DrawMode::Outline, color, 255);
}

// Draws from first to last inclusive, with fixed as the other coordinate. A reversed range draws
// nothing, which is the normal case for a window at the frame's edge: at x = 0 its left guide
// would run from 0 to -1.
void dotted(DrawContext& dc, bool vertical, int fixed, int first, int last, std::uint32_t color, std::uint8_t alpha) {
    if (first <= last)
        dc.drawDottedLine(vertical, fixed, first, last, color, alpha);
}

// A grid step as the settings give it, or 0 for one that cannot be drawn.
int gridStep(double size) {
    if (!std::isfinite(size))
        return 0;
    // Rounding goes half away from zero, so 0.5 gives 1 and 0.4 gives 0. The upper limit of a
    // million keeps the cast within int and leaves the drawing loops room to add a step without
    // overflow.
    const double rounded = std::round(size);
    return rounded >= 1.0 && rounded <= 1e6 ? static_cast<int>(rounded) : 0;
}

// The order of the tests decides: a window that is an internal part shows red even when it was
// also created dynamically.
std::uint32_t selectionColor(const Window& window) {
    if (window.layoutOrigin() == Window::InternalPart)
        return kRed;
    if (window.createdDynamically())
        return kCyan;
    return kYellow;
}

} // namespace

// The calls run from the bottom layer to the top one, so a later item covers an earlier one where
// they meet. The hover frame is left out during a drag, while the hints are still drawn.
void Design::draw(DrawContext& dc) {
    if (!isActive())
        return;
    if (m_guideImage)
        dc.drawImage(*m_guideImage, Point{}, m_guideImageAlpha);
    if (m_showCursorGuides) {
        fill(dc, m_cursorGuideV, kWhite);
        fill(dc, m_cursorGuideH, kWhite);
    }
    drawGuides(dc);
    drawDesignGrids(dc);
    drawSelection(dc);
    if (!m_dragging)
        drawHoverFrame(dc);
    drawHints(dc);

    if (m_bandActive) {
        const Rect band = bandRect();
        outline(dc, band, kBandGrey);
        // A band of one pixel in both directions keeps its outline but gets no size label; 1 x 2
        // is enough for one.
        if (band.width() > 1 || band.height() > 1) {
            const String text = String::number(static_cast<long long>(band.width())) + String(" x ") +
                                String::number(static_cast<long long>(band.height()));
            if (const Font* font = frame().canvas().font(0u)) {
                const Rect box = rubberBandLabelRect(font->textWidth(text));
                fill(dc, box, kBlack, kBandBoxAlpha);
                dc.drawText(*font, Point{box.left + 2, box.top}, text, kWhite, 255);
            }
        }
    }
}

// Centres the label box under the band, two pixels wider than the text on each side. A band from x
// 10 to 29 with a text 30 wide has its middle at 20, so the box starts at 20 - 34 / 2 = 3 and ends
// at 36, which is 34 pixels as both edges count.
Rect Design::rubberBandLabelRect(int textWidth) const {
    const Rect band = bandRect();
    const int middle = band.left + (band.right - band.left + 1) / 2;
    const int left = middle - (textWidth + 4) / 2;
    return Rect(left, left + textWidth + 3, band.bottom + 2, band.bottom + 14);
}

void Design::drawGuides(DrawContext& dc) {
    const Size size = frame().size();
    for (std::size_t a = 0; a < 2; ++a) {
        for (std::size_t i = 0; i < m_guides[a].size(); ++i) {
            const int p = m_guides[a][i];
            // The selection stores indexes into m_guides[a], not positions, so code that inserts,
            // removes or sorts guides must also adjust m_selectedGuides.
            const bool selected = m_selectedGuides[a].count(static_cast<unsigned>(i)) != 0;
            const std::uint32_t color = selected ? kCyan : kWhite;
            if (a == 0) {
                fill(dc, Rect(p, p, 0, size.height), color);
                if (selected) {
                    // A selected guide also gets a 5 x 5 square at each end, centred on the line;
                    // in a frame 100 high they cover rows 0 to 4 and 95 to 99.
                    fill(dc, Rect(p - 2, p + 2, 0, 4), color);
                    fill(dc, Rect(p - 2, p + 2, size.height - 5, size.height - 1), color);
                }
            } else {
                fill(dc, Rect(0, size.width, p, p), color);
                if (selected) {
                    fill(dc, Rect(0, 4, p - 2, p + 2), color);
                    fill(dc, Rect(size.width - 5, size.width - 1, p - 2, p + 2), color);
                }
            }
        }
    }
}

void Design::drawDesignGrids(DrawContext& dc) {
    if (!m_designAid)
        return;
    const PixelZoom& zoom = m_designAid->pixelZoom();
    if (!zoom.designGridsOnWindowParam().getValue())
        return;
    // The opacity is on the 0 to 255 scale and is clamped before the cast, since 300 would
    // otherwise wrap to 44. A value that is not finite makes the grids invisible.
    const float opacity = zoom.designGridOpacityParam().getValue();
    const std::uint8_t alpha =
        std::isfinite(opacity) ? static_cast<std::uint8_t>(std::clamp(std::lround(opacity), 0L, 255L)) : 0;
    for (unsigned grid = 0; grid < PixelZoom::designGridCount(); ++grid) {
        const Controller::BoolParam* shown = zoom.designGridShownParam(grid);
        const Controller::FloatParam* width = zoom.designGridSizeParam(grid, 0);
        const Controller::FloatParam* height = zoom.designGridSizeParam(grid, 1);
        if (!shown || !width || !height || !shown->getValue())
            continue;
        drawGrid(dc, width->getValue(), height->getValue(), grid == 0 ? kFirstGridGrey : kWhite, alpha);
    }
}

void Design::drawGrid(DrawContext& dc, double xStep, double yStep, std::uint32_t color, std::uint8_t alpha) {
    // Steps below one pixel are not drawn: they would never advance.
    const Size size = frame().size();
    // The axes are independent: a step of 0 drops the lines of that axis only.
    if (const int step = gridStep(xStep)) {
        for (int x = 0; x < size.width; x += step)
            fill(dc, Rect(x, x, 0, size.height - 1), color, alpha);
    }
    if (const int step = gridStep(yStep)) {
        for (int y = 0; y < size.height; y += step)
            fill(dc, Rect(0, size.width - 1, y, y), color, alpha);
    }
}

void Design::drawSelection(DrawContext& dc) {
    const Size size = frame().size();
    for (const Window* window : m_selection) {
        const Point at = window->framePosition();
        const int w = window->width();
        const int h = window->height();
        // The frame lies one pixel outside the window, so it covers none of it: a window at x 10
        // that is 20 wide fills 10 to 29 and gets the edges 9 and 30.
        const Rect f(at.x - 1, at.x + w, at.y - 1, at.y + h);
        if (m_showCentreGuides) {
            const int cy = at.y + h / 2;
            const int cx = at.x + w / 2;
            // Centre guides stop at the window's edges and go on at its far side, leaving its
            // contents uncovered.
            dotted(dc, false, cy, 0, at.x - 1, kWhite, kGuideLineAlpha);
            dotted(dc, false, cy, at.x + w, size.width - 1, kWhite, kGuideLineAlpha);
            dotted(dc, true, cx, 0, at.y - 1, kWhite, kGuideLineAlpha);
            dotted(dc, true, cx, at.y + h, size.height - 1, kWhite, kGuideLineAlpha);
        }
        if (m_showEdgeGuides) {
            for (int y : {f.top, f.bottom}) {
                dotted(dc, false, y, 0, f.left, kWhite, kGuideLineAlpha);
                dotted(dc, false, y, f.right, size.width - 1, kWhite, kGuideLineAlpha);
            }
            for (int x : {f.left, f.right}) {
                dotted(dc, true, x, 0, f.top, kWhite, kGuideLineAlpha);
                dotted(dc, true, x, f.bottom, size.height - 1, kWhite, kGuideLineAlpha);
            }
        }
        // Guides and frames are switched separately, so this test must come after the guides.
        if (!m_showSelectionFrames)
            continue;
        const std::uint32_t color = selectionColor(*window);
        outline(dc, f, color);
        fill(dc, Rect(f.left, f.left + 4, f.top, f.top + 4), color);
        fill(dc, Rect(f.right - 4, f.right, f.top, f.top + 4), color);
        fill(dc, Rect(f.left, f.left + 4, f.bottom - 4, f.bottom), color);
        fill(dc, Rect(f.right - 4, f.right, f.bottom - 4, f.bottom), color);
        // Corner handles do not depend on the locks, the middle ones do: left and right need a
        // free width, top and bottom a free height. With f from 9 to 30 the middle is 9 + 22 / 2 =
        // 20 and the handle covers 18 to 22.
        if (!window->widthLocked()) {
            const int m = f.top + (f.bottom - f.top + 1) / 2;
            fill(dc, Rect(f.left, f.left + 4, m - 2, m + 2), color);
            fill(dc, Rect(f.right - 4, f.right, m - 2, m + 2), color);
        }
        if (!window->heightLocked()) {
            const int n = f.left + (f.right - f.left + 1) / 2;
            fill(dc, Rect(n - 2, n + 2, f.top, f.top + 4), color);
            fill(dc, Rect(n - 2, n + 2, f.bottom - 4, f.bottom), color);
        }
    }
}

void Design::drawHoverFrame(DrawContext& dc) {
    if (!m_hoverWindow)
        return;
    const Point at = m_hoverWindow->framePosition();
    outline(dc, Rect(at.x - 1, at.x + m_hoverWindow->width(), at.y - 1, at.y + m_hoverWindow->height()), kWhite);
}

void Design::drawHints(DrawContext& dc) {
    const Window* reference = m_pressedWindow ? m_pressedWindow : m_hoverWindow;
    if (!reference)
        return;
    const Font* font = frame().canvas().font(1u);
    const Rect r = reference->frameRect();
    for (const Window* window : m_selection) {
        if (window == reference)
            continue;
        const Rect w = window->frameRect();
        const Rect overlap = w.intersected(r);
        // The overlap equals one of the rectangles when that window lies wholly inside the other;
        // no distance is labelled then.
        const bool labelWanted = !(overlap == w) && !(overlap == r);
        bool labelled = false;
        // The axis is the direction in which edges are compared; the lines run along the other
        // one. Windows at y 10 to 29 and 50 to 69 give first = 30 and last = 49, so aligned left
        // edges are joined by a vertical line of 20 pixels. Touching or overlapping ranges give
        // first > last, and no line.
        for (int axis = 0; axis < 2; ++axis) {
            const int other = 1 - axis;
            // The gap between the two windows across the other axis.
            const int first = std::min(farOf(w, other), farOf(r, other)) + 1;
            const int last = std::max(nearOf(w, other), nearOf(r, other)) - 1;
            std::vector<int> shared;
            if (nearOf(w, axis) == nearOf(r, axis))
                shared.push_back(nearOf(w, axis));
            if (centre(*window, axis) == centre(*reference, axis))
                shared.push_back(centre(*window, axis));
            if (farOf(w, axis) == farOf(r, axis))
                shared.push_back(farOf(w, axis));

            std::uint32_t lineColor = kGreen;
            checked_value<int> labelAt;
            // Each shared edge or centre gets a green line, but only the first one carries the
            // label.
            for (int position : shared) {
                if (first > last)
                    break;
                if (axis == 0)
                    fill(dc, Rect(position, position, first, last), kGreen);
                else
                    fill(dc, Rect(first, last, position, position), kGreen);
                if (!labelAt.valid)
                    labelAt = position;
            }
            const bool spansOverlap = nearOf(w, axis) <= farOf(r, axis) && nearOf(r, axis) <= farOf(w, axis);
            // With nothing aligned, windows that face each other across a gap get one dotted white
            // line instead. It sits at the reference's centre, clamped into the other window's
            // span so that it meets both.
            if (shared.empty() && spansOverlap && overlap.isEmpty() && first <= last) {
                const int position = std::clamp(centre(*reference, axis), nearOf(w, axis), farOf(w, axis));
                dotted(dc, axis == 0, position, first, last, kWhite, 255);
                lineColor = kWhite;
                labelAt = position;
            }
            // A selected window gets one label at most, and axis 0 is tried first.
            if (!font || !labelAt.valid || labelled || !labelWanted)
                continue;
            labelled = true;
            const String text = String::number(last - first + 1);
            const int textWidth = font->textWidth(text);
            const int textHeight = font->lineHeight();
            const int middle = first + (last - first) / 2;
            // The box around the text ends four pixels left of a vertical line or three above a
            // horizontal one, so the label does not cover the line it measures.
            const Point at = axis == 0 ? Point{labelAt.value - textWidth - 5, middle - textHeight / 2}
                                       : Point{middle - textWidth / 2, labelAt.value - textHeight - 2};
            fill(dc, Rect(at.x - 2, at.x + textWidth + 1, at.y, at.y + textHeight - 1), kBlack, kHintBoxAlpha);
            dc.drawText(*font, at, text, lineColor, 255);
        }
    }
}

} // namespace UI
