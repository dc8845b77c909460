/*
 * Keeps a panel child and an arrow picture in step with two properties and the window's size. The
 * arrow property selects the picture, geometryChanged leaves room for it beside the panel, and
 * draw paints it after the children. The style held in m_arrowStyle steers all three steps, so it
 * has to stay within the enum's range.
 */
#include "Canvas/UI/Tamsel/backgrounds/PopoverBackground.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Tamsel/pictures/NinePartImage.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

const char* const kPopoverArrow = "Arrow";
const char* const kPopoverArrowType = "PopoverBackgroundArrow";
const char* const kPopoverArrowOffset = "Arrow Offset";

// The arrow image of each style, by value.
const char* const kPopoverArrowImages[] = {
    nullptr,
    "png/Popover_Arrow_Left.png",
    "png/Popover_Arrow_Right.png",
    "png/Popover_Arrow_Down.png",
    "png/Popover_Arrow_DownRight.png",
};

// The room the panel leaves for a side arrow, and for a bottom one.
constexpr int kPopoverSideMargin = 13;
constexpr int kPopoverBottomMargin = 12;

} // namespace

PopoverBackground::PopoverBackground(Frame& frame, Window* parent, const String& name, ArrowStyle arrowStyle,
                                     std::int32_t arrowOffset)
    : Window(frame, parent, name)
    , m_arrowStyle(arrowStyle)
    , m_arrowOffset(arrowOffset) {
    // Made before the setGeometry call below, because geometryChanged lays out nothing while there
    // is no panel.
    m_mainBackground = new NinePartImage(frame, this, name + " Main Background", "png/PopoverBackground", 1);
    // The names stand in the order of the ArrowStyle values, 0 to 4. The handler runs at the start
    // so that the initial style gets its picture.
    watchStyledProperty<ArrowStyle>(*this, kPopoverArrow,
                                    {kPopoverArrowType, {"None", "Left", "Right", "Bottom", "Bottom Right"}},
                                    arrowStyle, &PopoverBackground::onArrowChanged, HandlerAtStart::Yes);
    watchStyledProperty<int>(*this, kPopoverArrowOffset, "Int", arrowOffset,
                             &PopoverBackground::onArrowOffsetChanged);
    setGeometry(0, 0, 100, 100);
}

PopoverBackground::~PopoverBackground() = default;

void PopoverBackground::onArrowChanged() {
    const ArrowStyle style = getProperty<ArrowStyle>(kPopoverArrow).valueOr(None);
    // The style indexes the image table next, so a stored value such as 7 has to become None
    // first.
    m_arrowStyle = style >= None && style <= BottomRight ? style : None;
    // The entry for None is null, which drops any earlier picture.
    const char* image = kPopoverArrowImages[m_arrowStyle];
    m_arrowImage = image ? ImageCache::instance().getImageWithGamma(String(image), true, 0.0f) : nullptr;
}

void PopoverBackground::onArrowOffsetChanged() {
    m_arrowOffset = getProperty<int>(kPopoverArrowOffset).valueOr(0);
    // The panel's bounds do not depend on the offset, but this call also applies the margin of a
    // style picked since the last layout.
    geometryChanged();
}

void PopoverBackground::geometryChanged() {
    if (!m_mainBackground)
        return;
    const int W = width();
    const int H = height();
    switch (m_arrowStyle) {
    case Left:
        // At a width of 100 the panel starts at x 13 and is 87 wide. For a right arrow it has the
        // same width but starts at 0.
        m_mainBackground->setGeometry(kPopoverSideMargin, 0, W - kPopoverSideMargin, H);
        break;
    case Right:
        m_mainBackground->setGeometry(0, 0, W - kPopoverSideMargin, H);
        break;
    case Bottom:
    case BottomRight:
        // At a height of 100 the panel takes the top 88 rows.
        m_mainBackground->setGeometry(0, 0, W, H - kPopoverBottomMargin);
        break;
    default:
        m_mainBackground->setGeometry(0, 0, W, H);
        break;
    }
}

void PopoverBackground::draw(DrawContext& dc) {
    // Draws the panel child first, so that the arrow lands on top of it.
    Window::draw(dc);
    if (m_arrowStyle == None || !m_arrowImage || m_arrowImage->width() <= 0 || m_arrowImage->height() <= 0)
        return;
    const int W = width();
    const int H = height();
    const int w = m_arrowImage->width();
    const int h = m_arrowImage->height();
    const std::uint8_t alpha = drawAlpha();
    // Bottom arrows use the offset as x and sit flush with the lower edge. Side arrows use it as y
    // instead.
    Point at{m_arrowOffset, H - h};
    if (m_arrowStyle == Left)
        at = Point{0, m_arrowOffset};
    else if (m_arrowStyle == Right)
        at = Point{W - w, m_arrowOffset};
    // Rect takes left, right, top and bottom with inclusive ends, so a width of 20 spans 0 to 19.
    dc.drawBitmap(*m_arrowImage, Rect(0, w - 1, 0, h - 1), at, alpha);
    if (m_arrowStyle != BottomRight)
        return;
    // One row of straight right edge above an arrow flush with the right
    // side, where the panel's rounded corner would show.
    const std::shared_ptr<DIBits> rightFill = m_mainBackground->part(2, 1);
    // With a height of 100 and an arrow 13 high, the arrow starts at row 87 and this piece goes to
    // row 86.
    if (rightFill && rightFill->width() > 0 && rightFill->height() > 0)
        dc.drawBitmap(*rightFill, Rect(0, rightFill->width() - 1, 0, rightFill->height() - 1),
                      Point{W - rightFill->width(), H - h - 1}, alpha);
}

} // namespace UI::Tamsel
