/*
 * Paints a scroll bar and reports the rectangles of its parts, either from images or as flat
 * rounded shapes. The constructor loads the images and takes the thickness from them, so the
 * measuring functions, the track and the drawing all rest on what it loaded. Drawing asks the base
 * class for the thumb's position and length and counts them from the start of the track.
 * Rectangles are given as left, right, top, bottom with inclusive edges, hence the many "- 1"
 * terms.
 */
#include "Canvas/UI/Widgets/scrolling/SimpleScrollBar.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"

#include <algorithm>

namespace UI {

namespace {

// Per part: the horizontal bar's image, then the vertical bar's.
constexpr const char* kImagePaths[][2] = {
    {"UI/png/ScrollBar_ArrowLeft.png", "UI/png/ScrollBar_ArrowUp.png"},
    {"UI/png/ScrollBar_ArrowRight.png", "UI/png/ScrollBar_ArrowDown.png"},
    {"UI/png/ScrollBar_TrackLeft.png", "UI/png/ScrollBar_TrackTop.png"},
    {"UI/png/ScrollBar_TrackRight.png", "UI/png/ScrollBar_TrackBottom.png"},
    {"UI/png/ScrollBar_TrackHFill.png", "UI/png/ScrollBar_TrackVFill.png"},
    {"UI/png/ScrollBar_ThumbLeft.png", "UI/png/ScrollBar_ThumbTop.png"},
    {"UI/png/ScrollBar_ThumbRight.png", "UI/png/ScrollBar_ThumbBottom.png"},
    {"UI/png/ScrollBar_ThumbHFill.png", "UI/png/ScrollBar_ThumbVFill.png"},
};

constexpr int kFlatThickness = 12;
constexpr unsigned kFlatRadius = 3;
constexpr std::uint32_t kTroughFallback = 0xffd5d5d5u;
constexpr std::uint32_t kThumbFallback = 0xff7f7f7fu;
// With inclusive edges, a right edge one below the left one means a width of 0, so this rectangle
// is empty.
const Rect kNoRect(0, -1, 0, -1);

} // namespace

SimpleScrollBar::SimpleScrollBar(Frame& frame, Window* parent, const String& name, int orientation, int style)
    : ScrollBar(frame, parent, name, orientation)
    , m_style(style) {
    if (m_style == Images) {
        const int column = isVertical() ? 1 : 0;
        // The part number is the row index into kImagePaths, so the table and the Part enumeration
        // must keep the same order.
        for (int part = 0; part < PartCount; ++part)
            m_images[part] = Image::create(String(kImagePaths[part][column]));
        // Measured only after the loop above has filled m_images; before that the size would come
        // out as 0.
        if (isVertical())
            setWidth(imageWidth(DecrementArrow));
        else
            setHeight(imageHeight(DecrementArrow));
    } else if (m_style == Flat) {
        if (isVertical())
            setWidth(kFlatThickness);
        else
            setHeight(kFlatThickness);
    }
}

SimpleScrollBar::~SimpleScrollBar() = default;

int SimpleScrollBar::imageWidth(Part part) const {
    // The archive has no picture for a missing name: it measures -1 x -1.
    return m_images[part] ? std::max(m_images[part]->width(), 0) : 0;
}

// Clamped like the width, so that a missing picture's -1 does not shift the parts placed next to
// it.
int SimpleScrollBar::imageHeight(Part part) const {
    return m_images[part] ? std::max(m_images[part]->height(), 0) : 0;
}

Rect SimpleScrollBar::decrementArrowRect() {
    if (m_style != Images)
        return kNoRect;
    return Rect(0, imageWidth(DecrementArrow) - 1, 0, imageHeight(DecrementArrow) - 1);
}

Rect SimpleScrollBar::incrementArrowRect() {
    if (m_style != Images)
        return kNoRect;
    // The arrow lies flush with the far end: in a vertical bar 100 high, an image 15 high takes
    // rows 85 to 99.
    const int w = imageWidth(IncrementArrow);
    const int h = imageHeight(IncrementArrow);
    if (isVertical())
        return Rect(0, w - 1, height() - h, height() - 1);
    return Rect(width() - w, width() - 1, 0, h - 1);
}

Rect SimpleScrollBar::trackRect() {
    const int w = width();
    const int h = height();
    if (m_style == Images) {
        // Four pixels stay free between each arrow and the track. With a height of 100 and arrows
        // 15 high the track runs from row 19 to row 80, which is 62 rows.
        if (isVertical())
            return Rect(0, w - 1, imageHeight(DecrementArrow) + 4, h - imageHeight(IncrementArrow) - 5);
        return Rect(imageWidth(DecrementArrow) + 4, w - imageWidth(IncrementArrow) - 5, 0, h - 1);
    }
    if (m_style == Flat) {
        // At the flat thickness of 12 this leaves columns 3 to 8, six pixels across, which is
        // twice kFlatRadius, so the ends come out fully round.
        if (isVertical())
            return Rect(3, w - 4, 2, h - 3);
        return Rect(2, w - 3, 3, h - 4);
    }
    return kNoRect;
}

int SimpleScrollBar::minimumThumbLength() {
    // The two caps must fit one after the other; at this length there is no room for any fill
    // between them.
    if (m_style == Images) {
        if (isVertical())
            return imageHeight(ThumbStart) + imageHeight(ThumbEnd);
        return imageWidth(ThumbStart) + imageWidth(ThumbEnd);
    }
    return m_style == Flat ? kFlatThickness : 0;
}

void SimpleScrollBar::draw(DrawContext& dc) {
    if (m_style == Images)
        drawImages(dc);
    else if (m_style == Flat)
        drawFlat(dc);
}

void SimpleScrollBar::drawImage(DrawContext& dc, Part part, int x, int y, std::uint8_t alpha) const {
    dc.drawImage(std::shared_ptr<const Image>(m_images[part]), Point{x, y}, alpha);
}

void SimpleScrollBar::drawImages(DrawContext& dc) {
    const std::uint8_t alpha = drawAlpha();
    const bool vertical = isVertical();
    const int w = width();
    const int h = height();

    drawImage(dc, DecrementArrow, 0, 0, alpha);
    if (vertical)
        drawImage(dc, IncrementArrow, 0, h - imageHeight(IncrementArrow), alpha);
    else
        drawImage(dc, IncrementArrow, w - imageWidth(IncrementArrow), 0, alpha);

    // The caps reach 3 pixels beyond the track, to 1 pixel from the arrows.
    const Rect track = trackRect();
    Rect wide = track;
    if (vertical) {
        wide.top -= 3;
        wide.bottom += 3;
    } else {
        wide.left -= 3;
        wide.right += 3;
    }
    drawStrip(dc, TrackStart, wide, 0, alpha);

    const int p = thumbPosition();
    const int n = currentThumbLength();
    // With nothing to scroll the arrows and the track stay visible and only the thumb is left out.
    if (!hasRange() || n < 1)
        return;
    // The sum is an int, so an alpha of 240 gives 270 and is cut to 255; added up in eight bits it
    // would wrap to 14.
    const std::uint8_t thumbAlpha = static_cast<std::uint8_t>(std::min(255, alpha + 30));
    const Rect thumb = vertical
                           ? Rect(track.left + 2, track.left + w - 3, track.top + p, track.top + p + n - 1)
                           : Rect(track.left + p, track.left + p + n - 1, track.top + 2, track.top + h - 3);
    drawStrip(dc, ThumbStart, thumb, 2, thumbAlpha);
}

void SimpleScrollBar::drawStrip(DrawContext& dc, Part start, const Rect& r, int across,
                                std::uint8_t alpha) const {
    // The three parts of a strip follow each other in Part order: start
    // cap, end cap, fill.
    const Part end = Part(start + 1);
    const Part fill = Part(start + 2);
    drawImage(dc, start, r.left, r.top, alpha);
    if (isVertical()) {
        // For a strip from row 16 to 83 with caps 5 high, the fill covers rows 21 to 78 and the
        // end cap starts at 79. If the caps alone fill the strip, the loop does not run.
        for (int y = r.top + imageHeight(start); y <= r.bottom - imageHeight(end); ++y)
            drawImage(dc, fill, across, y, alpha);
    } else {
        for (int x = r.left + imageWidth(start); x <= r.right - imageWidth(end); ++x)
            drawImage(dc, fill, x, across, alpha);
    }
    // Anchored by its bottom right corner, so that it ends exactly on the rectangle's edges
    // whatever the image's size.
    drawImage(dc, end, r.right + 1 - imageWidth(end), r.bottom + 1 - imageHeight(end), alpha);
}

void SimpleScrollBar::drawFlat(DrawContext& dc) {
    const std::uint8_t alpha = drawAlpha();
    const std::uint32_t trough = paletteColor(String("SliderColor")).valueOr(kTroughFallback);
    dc.drawRoundRect(trackRect(), kFlatRadius, DrawContext::DrawMode::Fill, trough, alpha);

    const int p = thumbPosition();
    const int n = currentThumbLength();
    if (!hasRange() || n < 1)
        return;
    const std::uint32_t handle = paletteColor(String("SliderHandleColor")).valueOr(kThumbFallback);
    // The 2 added to the position is the start of the flat track in trackRect, and the two must
    // change together. Position 0 and length 12 give pixels 2 to 13.
    const Rect thumb =
        isVertical() ? Rect(3, width() - 4, p + 2, p + n + 1) : Rect(p + 2, p + n + 1, 3, height() - 4);
    dc.drawRoundRect(thumb, kFlatRadius, DrawContext::DrawMode::Fill, handle, alpha);
}

} // namespace UI
