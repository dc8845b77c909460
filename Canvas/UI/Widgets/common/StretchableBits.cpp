/*
 * Stretches a source image to a requested size by copying nine regions of it into a second image.
 * setSize limits the request to the screen, drops sizes that cannot hold the margins and skips a
 * repeat of the last size; what remains goes to render. The source is only read, so each rendering
 * starts from the original pixels and repeated resizing does not add up losses.
 */
#include "Canvas/UI/Widgets/common/StretchableBits.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/PixelGeometry.h"

#include <array>

namespace UI {

StretchableBits::StretchableBits(const String& sourceName, int left, int right, int top, int bottom,
                                 float scale)
    : m_source(Image::create(sourceName))
    , m_rendered(Image::create(sourceName))
    , m_name(sourceName)
    , m_leftMargin(left)
    , m_rightMargin(right)
    , m_topMargin(top)
    , m_bottomMargin(bottom)
    , m_scale(scale) {
    // This rendering is not recorded in m_renderedSize, so the first accepted setSize renders even
    // at the source's own size.
    if (m_source->width() >= left + right && m_source->height() >= top + bottom)
        render(m_source->width(), m_source->height());
}

StretchableBits::~StretchableBits() = default;

void StretchableBits::setSize(int width, int height) {
    // A window of any size may ask: the rendering covers at most the
    // screen's size, as the window's top-left part.
    const Size bounded = boundedSurfaceSize(Size{width, height});
    width = bounded.width;
    height = bounded.height;
    if (width < m_leftMargin + m_rightMargin || height < m_topMargin + m_bottomMargin)
        return;
    // Compared after bounding, so two different requests that are cut to the same size render
    // once.
    if (m_renderedSizeValid && m_renderedSize == Size{width, height})
        return;
    m_renderedSize = Size{width, height};
    m_renderedSizeValid = true;
    render(width, height);
}

std::shared_ptr<DIBits> StretchableBits::getImage() const {
    return m_rendered->bitmapForScale(1.0f);
}

void StretchableBits::render(int w, int h) {
    // A new image each time, since a copy of this object may still share the old one.
    m_rendered = std::make_shared<Image>(DIBits::create(Size{w, h}));
    const int sw = m_source->width();
    const int sh = m_source->height();
    const int L = m_leftMargin;
    const int R = m_rightMargin;
    const int T = m_topMargin;
    const int B = m_bottomMargin;
    struct Region {
        // False where a margin is zero, as the inclusive rectangle would run from 0 to -1.
        bool present;
        Rect from;
        Rect to;
    };
    // Corners, edges, then the centre; inclusive rectangles.
    const std::array<Region, 9> regions{{
        {L > 0 && T > 0, Rect(0, L - 1, 0, T - 1), Rect(0, L - 1, 0, T - 1)},
        {R > 0 && T > 0, Rect(sw - R, sw - 1, 0, T - 1), Rect(w - R, w - 1, 0, T - 1)},
        {L > 0 && B > 0, Rect(0, L - 1, sh - B, sh - 1), Rect(0, L - 1, h - B, h - 1)},
        {R > 0 && B > 0, Rect(sw - R, sw - 1, sh - B, sh - 1), Rect(w - R, w - 1, h - B, h - 1)},
        {L > 0, Rect(0, L - 1, T, sh - B - 1), Rect(0, L - 1, T, h - B - 1)},
        {R > 0, Rect(sw - R, sw - 1, T, sh - B - 1), Rect(w - R, w - 1, T, h - B - 1)},
        {T > 0, Rect(L, sw - R - 1, 0, T - 1), Rect(L, w - R - 1, 0, T - 1)},
        {B > 0, Rect(L, sw - R - 1, sh - B, sh - 1), Rect(L, w - R - 1, h - B, h - 1)},
        {true, Rect(L, sw - R - 1, T, sh - B - 1), Rect(L, w - R - 1, T, h - B - 1)},
    }};
    // With a 30 by 30 source, margins of 10 and a target of 100 by 50, the top right corner moves
    // from x 20..29 to 90..99, and the centre grows from 10..19 both ways to x 10..89 and y
    // 10..39.
    for (const Region& region : regions) {
        if (region.present)
            Image::copyRectAtScale(m_source.get(), region.from, m_rendered.get(), region.to, 0, m_scale);
    }
}

} // namespace UI
