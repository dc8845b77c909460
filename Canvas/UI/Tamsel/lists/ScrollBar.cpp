/*
 * Gives the base scroll bar its look: pictures for the track, a painted thumb and a fixed
 * thickness. Variant and orientation choose the picture names in the constructor, and styled
 * properties can replace the handle pictures later. The base supplies the thumb's position and
 * length, and draw() only turns them into shapes. The handle pictures are not painted here; the
 * middle one sets the size of trackRect().
 */
#include "Canvas/UI/Tamsel/lists/ScrollBar.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/drawing/AGGRenderer.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

// Indexed like m_handle: start, middle, end. A horizontal bar uses the same names for its left,
// middle and right pictures.
const char* const kBarHandleProperties[3] = {"ScrollBar Top Image", "ScrollBar Middle Image",
                                             "ScrollBar Bottom Image"};
const char* const kBarShouldDrawTrack = "Should Draw Track";
const char* const kBarUseFixedDimensions = "Use Fixed Dimensions";
const char* const kBarLightColorKey = "Light ScrollBar Color";
const char* const kBarDarkColorKey = "Dark ScrollBar Color";
// Straight (not premultiplied) source-over: the thumb is painted onto
// surfaces whose alpha is coverage.
constexpr int kBarStraightSourceOver = 26;
// Right lies before left and bottom before top, so with inclusive edges this rect is empty.
const Rect kBarNoArrow(0, -1, 0, -1);

std::shared_ptr<DIBits> loadBarImage(const String& path) {
    return ImageCache::instance().getImageWithGamma(path, true, 0.0f);
}

int barImageWidth(const std::shared_ptr<DIBits>& image) {
    return image ? std::max(image->width(), 0) : 0;
}

int barImageHeight(const std::shared_ptr<DIBits>& image) {
    return image ? std::max(image->height(), 0) : 0;
}

} // namespace

ScrollBar::ScrollBar(Frame& frame, Window* parent, const String& name, int orientation, int variant)
    : UI::ScrollBar(frame, parent, name, orientation)
    , m_variant(variant) {
    // Starts with the light colour for either variant; colorsRefreshed() at the end of the
    // constructor replaces it for a dark bar.
    m_paletteColor = paletteColor(kBarLightColorKey).valueOr(0u);

    const String prefix = m_variant == Light ? String("Light_") : String("");
    static const char* const kVerticalParts[3] = {"Top", "VertMiddle", "Bottom"};
    static const char* const kHorizontalParts[3] = {"Left", "HorizMiddle", "Right"};
    const char* const* parts = isVertical() ? kVerticalParts : kHorizontalParts;

    for (int i = 0; i < 3; ++i) {
        // A light vertical bar gets "png/ScrollBar_Light_Handle_Top.png" for part 0, a dark
        // horizontal one "png/ScrollBar_Handle_Left.png".
        const String handleName = String("png/ScrollBar_%1Handle_%2.png").arg(prefix).arg(String(parts[i]));
        watchStyledProperty<String>(*this, kBarHandleProperties[i], "Image", handleName, [this, i] {
            loadHandleImage(i, kBarHandleProperties[i]);
            invalidate();
        });
        // The callback above serves later changes; this call fills the slot at once.
        loadHandleImage(i, kBarHandleProperties[i]);
    }

    bindStyledProperty(*this, kBarShouldDrawTrack, "Bool", m_drawTrack, false, [this] { invalidate(); });
    watchStyledProperty<bool>(*this, kBarUseFixedDimensions, "Bool", true,
                              [this] { applyFixedDimensions(); });

    for (int i = 0; i < 3; ++i)
        m_track[i] = loadBarImage(String("png/ScrollBar_%1%2.png").arg(prefix).arg(String(parts[i])));

    // Comes after the property is registered, because it reads "Use Fixed Dimensions".
    applyFixedDimensions();
    colorsRefreshed();
}

ScrollBar::~ScrollBar() = default;

void ScrollBar::loadHandleImage(int index, const char* property) {
    m_handle[index] = loadBarImage(getProperty<String>(property).valueOr(String("")));
}

void ScrollBar::applyFixedDimensions() {
    // Turning the option off only releases the locks; the bar keeps its current size until someone
    // changes it.
    if (!getProperty<bool>(kBarUseFixedDimensions).valueOr(true)) {
        setWidthLocked(false);
        setHeightLocked(false);
        return;
    }
    // A thickness locked already (by a layout) stays; otherwise it becomes
    // the fixed one and is locked, so owners placing the bar keep it.
    const Rect& r = rect();
    // The size is set before the lock, since a locked thickness would not change. Only the
    // thickness is locked, so owners can still set the length.
    if (isVertical()) {
        setGeometry(r.left, r.top, kThickness, height());
        setWidthLocked(true);
    } else {
        setGeometry(r.left, r.top, width(), kThickness);
        setHeightLocked(true);
    }
}

// A loaded layout may have brought its own size or option value, so the rule is applied again.
void ScrollBar::layoutLoaded() {
    applyFixedDimensions();
}

void ScrollBar::colorsRefreshed() {
    const std::uint32_t color =
        paletteColor(m_variant == Dark ? kBarDarkColorKey : kBarLightColorKey).valueOr(0u);
    // An unchanged colour causes no repaint.
    if (color == m_paletteColor)
        return;
    m_paletteColor = color;
    invalidate();
}

Rect ScrollBar::decrementArrowRect() {
    return kBarNoArrow;
}

Rect ScrollBar::incrementArrowRect() {
    return kBarNoArrow;
}

Rect ScrollBar::trackRect() {
    // The track of a vertical bar is as wide as the middle handle picture: 7 pixels give columns 3
    // to 9, and a missing picture gives an empty width.
    if (isVertical())
        return Rect(3, barImageWidth(m_handle[1]) + 2, 0, height() - 1);
    return Rect(3, width() + 2, 0, barImageHeight(m_handle[1]) - 1);
}

void ScrollBar::draw(DrawContext& dc) {
    AGGRenderer painter("Tamsel ScrollBar", dc);
    painter.setCompositeOperation(kBarStraightSourceOver);
    // The track goes first so that the thumb lies on top of it.
    if (m_drawTrack)
        drawTrack(dc, drawAlpha());
    const int w = width();
    const int h = height();
    const int p = thumbPosition();
    const int n = currentThumbLength();
    if (isVertical()) {
        // The radius is half the thickness, which makes the ends round. At 11 wide, t is 7, the
        // thumb covers columns 3 to 9 and the radius is 3.5.
        const float t = float(w - 4);
        painter.fillRoundedRect(Rect(3, w - 2, p + 1, p + n), t * 0.5f, kThumbColor);
    } else {
        // At 11 high, t is 6: rows 4 to 9 with a radius of 3.
        const float t = float(h - 5);
        painter.fillRoundedRect(Rect(p, p + n - 1, 4, h - 2), t * 0.5f, kThumbColor);
    }
}

void ScrollBar::drawTrack(DrawContext& dc, std::uint8_t alpha) {
    const bool vertical = isVertical();
    const int length = vertical ? height() : width();
    const Point origin = vertical ? Point{4, 0} : Point{0, 4};
    // Length of a picture in the bar's direction, so the code below serves both orientations.
    auto along = [vertical](const std::shared_ptr<DIBits>& image) {
        return vertical ? barImageHeight(image) : barImageWidth(image);
    };
    auto at = [&](int position) {
        return vertical ? Point{origin.x, position} : Point{position, origin.y};
    };
    auto drawWhole = [&](const std::shared_ptr<DIBits>& image, int position) {
        // Null counts as 0 here, so a missing picture is skipped before it is dereferenced.
        if (barImageWidth(image) > 0 && barImageHeight(image) > 0)
            dc.drawBitmap(*image, Rect(0, image->width() - 1, 0, image->height() - 1), at(position), alpha);
    };

    const int start = vertical ? origin.y : origin.x;
    drawWhole(m_track[0], start);
    // The end piece is fitted to the far end, and the middle fills what is left. If an end picture
    // is missing, its length is 0 and the middle reaches further.
    const int end = start + length - along(m_track[2]);
    const std::shared_ptr<DIBits>& middle = m_track[1];
    const int step = along(middle);
    // A step of 0 would keep the loop below from ever advancing.
    if (step > 0 && barImageWidth(middle) > 0 && barImageHeight(middle) > 0) {
        for (int c = start + along(m_track[0]); c < end; c += step) {
            // The last tile is cut so it does not run under the end piece. With length 100, ends
            // of 6 and a middle of 10, tiles start at 6, 16 and so on to 86, and the last shows 8
            // pixels before the end piece at 94.
            const int shown = std::min(step, end - c);
            const Rect source = vertical ? Rect(0, middle->width() - 1, 0, shown - 1)
                                         : Rect(0, shown - 1, 0, middle->height() - 1);
            dc.drawBitmap(*middle, source, at(c), alpha);
        }
    }
    drawWhole(m_track[2], end);
}

} // namespace UI::Tamsel
