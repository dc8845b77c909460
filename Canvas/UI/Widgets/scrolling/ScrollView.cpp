/*
 * Shows a list of windows through a viewport, with up to two scroll bars and a border. Each record
 * keeps its window's position in content coordinates; a stacking layout computes these positions
 * and the content size, otherwise the caller supplies both. Changes to the list, the content size
 * or the scroll position end in relayout, which settles content size, bars, stack positions and
 * finally the windows' places, in that order. A bar reports user input through valueChanged, which
 * sets the scroll position; the layout then writes range and value back with setScrollRange, which
 * emits nothing, so the two do not chase each other.
 */
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/common/Borders.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"
#include "Canvas/UI/Widgets/scrolling/Splitter.h"

#include <algorithm>

namespace UI {

namespace {

constexpr std::uint32_t kViewWheelCtrl = 0x08;
constexpr std::uint32_t kViewWheelShift = 0x10;

// One axis of scrollRectIntoView: the new scroll coordinate for a rectangle
// from `nearEdge` of `length` in a viewport of `viewport` at `scroll`.
int scrolledToShow(int scroll, int nearEdge, int length, int viewport) {
    // farEdge is the first coordinate past the rectangle. With a viewport of 100 at scroll 0, a
    // rectangle from 120 of length 30 ends at 150 and gives 150 - 100 = 50, the smallest move that
    // shows it whole.
    const int farEdge = nearEdge + length;
    if (nearEdge >= scroll && farEdge <= scroll + viewport)
        return scroll;
    // A rectangle at least as long as the viewport cannot be shown whole, so its near edge is
    // brought to the start instead.
    if (nearEdge > scroll)
        return length < viewport ? farEdge - viewport : nearEdge;
    if (nearEdge == scroll)
        return scroll;
    // The rectangle starts before the viewport and reaches its end or beyond, so it already fills
    // the view and nothing moves.
    if (farEdge >= scroll + viewport)
        return scroll;
    // Scrolling back, a short rectangle aligns at its near edge and a long one at its far edge:
    // from scroll 200 with a viewport of 100, a rectangle from 50 of length 120 gives 170 - 100 =
    // 70.
    return length < viewport ? nearEdge : farEdge - viewport;
}

} // namespace

ScrollView::ScrollView(Frame& frame, Window* parent, const String& name, int layoutMode,
                       int horizontalBarPolicy, int verticalBarPolicy, ScrollBar* horizontalBar,
                       ScrollBar* verticalBar, checked_value<std::uint32_t> borderColor)
    : Window(frame, parent, name)
    , m_layoutMode(layoutMode)
    , m_horizontalPolicy(horizontalBarPolicy)
    , m_verticalPolicy(verticalBarPolicy)
    , m_borderColor(borderColor) {
    // Made before the bars and the first geometry because geometryChanged and setBorderColor use
    // m_border without a null check.
    m_border = std::make_unique<Borders>(*this, Borders::Outline, borderColor,
                                         Rect(0, width() - 1, 0, height() - 1));
    m_horizontalBar = adoptBar(horizontalBar, String("%1 Horizontal ScrollBar").arg(name), 0);
    if (m_horizontalBar)
        m_horizontalBar->valueChanged.connectM(&ScrollView::onHorizontalBarChanged, *this);
    m_verticalBar = adoptBar(verticalBar, String("%1 Vertical ScrollBar").arg(name), 1);
    if (m_verticalBar)
        m_verticalBar->valueChanged.connectM(&ScrollView::onVerticalBarChanged, *this);
    layoutBars();
    setLayoutOrigin(LayoutCreated);
    setGeometry(rect().left, rect().top, 100, 100);
}

ScrollView::~ScrollView() = default;

// Takes over the caller's bar by making it a child of the view, or has the canvas's widget
// creators make one. The result may be null, so users of either bar pointer must check it.
ScrollBar* ScrollView::adoptBar(ScrollBar* given, const String& name, unsigned int orientation) {
    if (given) {
        given->reparent(this);
        return given;
    }
    Window* made = canvas().widgetCreators().createScrollBar(frame(), this, name, orientation);
    // A creator of another family's window that is no scroll bar leaves the
    // view without a bar of that orientation.
    return dynamic_cast<ScrollBar*>(made);
}

// Content list.

void ScrollView::insertChild(std::size_t index, Window* window, checked_value<int> minimumExtent,
                             checked_value<int> maximumExtent) {
    // An index equal to the size appends. Null windows are kept out here, which lets the layout
    // loops dereference every record's window.
    if (!window || index > m_content.size())
        return;
    // The empty position is a placeholder that layoutStack fills in; without stacking the window
    // stays at the content origin until setChildPosition. The window is only listed, not
    // reparented.
    m_content.insert(m_content.begin() + static_cast<std::ptrdiff_t>(index),
                     ContentRecord{window, Point{}, minimumExtent, maximumExtent, true});
    connectSplitter(window);
    relayout();
}

void ScrollView::insertChildAt(std::size_t index, Window* window, Point contentPosition, bool included) {
    if (!window || index > m_content.size())
        return;
    // The given position lasts only without stacking, since layoutStack overwrites it. Such a
    // record has no extent limits, and a splitter added this way is not connected.
    m_content.insert(m_content.begin() + static_cast<std::ptrdiff_t>(index),
                     ContentRecord{window, contentPosition, {}, {}, included});
    relayout();
}

void ScrollView::setChildPosition(Window* window, Point contentPosition) {
    const checked_value<std::size_t> index = findChild(window);
    if (!index.valid)
        return;
    m_content[index.value].position = contentPosition;
    relayout();
}

void ScrollView::setChildIncluded(Window* window, bool included) {
    const checked_value<std::size_t> index = findChild(window);
    if (!index.valid || m_content[index.value].included == included)
        return;
    m_content[index.value].included = included;
    relayout();
}

void ScrollView::removeChildAt(std::size_t index) {
    if (index >= m_content.size())
        return;
    // Drops only the record. The window keeps its present geometry and visibility, because
    // placeContent touches nothing but listed windows.
    m_content.erase(m_content.begin() + static_cast<std::ptrdiff_t>(index));
    relayout();
}

void ScrollView::removeAllChildren() {
    m_content.clear();
    relayout();
}

checked_value<std::size_t> ScrollView::findChild(const Window* window) const {
    for (std::size_t i = 0; i < m_content.size(); ++i) {
        if (m_content[i].window == window)
            return i;
    }
    return {};
}

Point ScrollView::childPosition(std::size_t index) const {
    return index < m_content.size() ? m_content[index].position : Point{};
}

// Scrolling.

void ScrollView::setContentSize(Size size) {
    // A stacking layout derives the size from its children, so a size from outside is ignored
    // there.
    if (isStacking() || size == m_contentSize)
        return;
    m_contentSize = size;
    // Clamped before the layout because layoutBars hands this position to the bars as their value.
    m_scrollPosition = clamped(m_scrollPosition);
    relayout();
}

Point ScrollView::scrollPositionCount() const {
    // The number of valid scroll positions per axis: content 500 wide in a viewport of 100 gives
    // 401, that is 0 to 400. Content that fits gives 1, which leaves only position 0.
    return Point{std::max(1, m_contentSize.width - viewportWidthForScrolling() + 1),
                 std::max(1, m_contentSize.height - viewportHeight() + 1)};
}

Point ScrollView::clamped(Point position) const {
    const Point count = scrollPositionCount();
    // A count of at least 1 keeps the upper bound from falling below 0, as std::clamp requires.
    return Point{std::clamp(position.x, 0, count.x - 1), std::clamp(position.y, 0, count.y - 1)};
}

void ScrollView::setScrollPosition(Point position) {
    const Point next = clamped(position);
    // Stops here when a clamped request changes nothing, for instance scrolling on at the end of
    // the content, and saves a full layout.
    if (next == m_scrollPosition)
        return;
    m_scrollPosition = next;
    relayout();
    // The content has moved under a pointer that may have stayed still, so the frame is told once
    // the windows are in their new places.
    frame().updateMousePosition();
}

void ScrollView::scrollContentBy(int dx, int dy) {
    setScrollPosition(Point{m_scrollPosition.x + dx, m_scrollPosition.y + dy});
}

void ScrollView::scrollRectIntoView(const Rect& rect) {
    const int x = scrolledToShow(m_scrollPosition.x, rect.left, static_cast<int>(rect.width()),
                                 viewportWidthForScrolling());
    const int y =
        scrolledToShow(m_scrollPosition.y, rect.top, static_cast<int>(rect.height()), viewportHeight());
    setScrollPosition(Point{x, y});
}

void ScrollView::scrollChildIntoView(const Window* window) {
    const checked_value<std::size_t> index = findChild(window);
    if (!index.valid)
        return;
    const Point at = m_content[index.value].position;
    // Uses the recorded content position, not the window's own rectangle, which is relative to the
    // viewport and out of date while the window is hidden. Rect edges are inclusive, hence the -1.
    scrollRectIntoView(Rect(at.x, at.x + window->width() - 1, at.y, at.y + window->height() - 1));
}

void ScrollView::onHorizontalBarChanged(int value) {
    // layoutBars gives the bar a range that starts at 0 and counts content pixels, so its value is
    // the scroll coordinate as it stands.
    setScrollPosition(Point{value, m_scrollPosition.y});
}

void ScrollView::onVerticalBarChanged(int value) {
    setScrollPosition(Point{m_scrollPosition.x, value});
}

// Settings.

void ScrollView::setBorderColor(checked_value<std::uint32_t> color) {
    m_borderColor = color;
    m_border->setColor(color);
    // The inset counts on both sides: 2 takes 4 pixels off the viewport's width and height.
    m_inset = color.valid && m_border->style() == Borders::ShadowFromTop ? 2 : 0;
    invalidate();
}

void ScrollView::setBarMargin(int margin) {
    m_barMargin = margin;
    // The margin moves and shortens the bars but does not enter the viewport size, so the content
    // needs no new layout.
    layoutBars();
}

// Measures.

int ScrollView::verticalBarWidth() const {
    // Also reports the width of a hidden bar, which barsNeeded needs to judge a bar that is not up
    // yet. The viewport measures test verticalBarShown first.
    return m_verticalBar ? m_verticalBar->width() : 0;
}

int ScrollView::horizontalBarHeight() const {
    return m_horizontalBar ? m_horizontalBar->height() : 0;
}

bool ScrollView::verticalBarShown() const {
    return m_verticalBar && m_verticalBar->isVisible();
}

bool ScrollView::horizontalBarShown() const {
    return m_horizontalBar && m_horizontalBar->isVisible();
}

int ScrollView::viewportWidthForScrolling() const {
    return width() - 2 * m_inset - (verticalBarShown() ? verticalBarWidth() : 0);
}

int ScrollView::viewportHeight() const {
    return height() - 2 * m_inset - (horizontalBarShown() ? horizontalBarHeight() : 0);
}

// Layout.

ScrollView::BarsNeeded ScrollView::barsNeeded() const {
    const int w = width() - 2 * m_inset;
    const int h = height() - 2 * m_inset;
    const int cw = m_contentSize.width;
    const int ch = m_contentSize.height;
    const int bw = verticalBarWidth();
    const int bh = horizontalBarHeight();
    BarsNeeded needed{false, false};
    if (m_horizontalPolicy == AsNeeded && m_verticalPolicy == AsNeeded) {
        // Each bar takes room from the other axis, so the first pass ignores both and the second
        // subtracts the bar the first one found. In a 100 by 100 view with bars of 15, content 95
        // by 150 needs the vertical bar; that leaves 85 for a width of 95, so the horizontal one
        // is needed too.
        const bool firstH = cw > w;
        const bool firstV = ch > h;
        needed.horizontal = cw > w - (firstV ? bw : 0);
        needed.vertical = ch > h - (firstH ? bh : 0);
    } else if (m_horizontalPolicy == AsNeeded) {
        // The other bar's policy is fixed, so its state is known first and only this axis has to
        // be measured. A policy that is neither AsNeeded nor Always keeps its bar hidden.
        needed.vertical = m_verticalPolicy == Always;
        needed.horizontal = cw > w - (needed.vertical ? bw : 0);
    } else if (m_verticalPolicy == AsNeeded) {
        needed.horizontal = m_horizontalPolicy == Always;
        needed.vertical = ch > h - (needed.horizontal ? bh : 0);
    } else {
        needed.horizontal = m_horizontalPolicy == Always;
        needed.vertical = m_verticalPolicy == Always;
    }
    // A bar the view does not have is never shown.
    needed.horizontal = needed.horizontal && m_horizontalBar;
    needed.vertical = needed.vertical && m_verticalBar;
    return needed;
}

void ScrollView::layoutBars() {
    const BarsNeeded needed = barsNeeded();
    const int w = width();
    const int h = height();
    const int i = m_inset;
    const int m = m_barMargin;
    const int bw = verticalBarWidth();
    const int bh = horizontalBarHeight();
    // Computed from the bars about to be shown, not from viewportWidthForScrolling, which still
    // sees the old visibility at this point.
    const int viewW = w - 2 * i - (needed.vertical ? bw : 0);
    const int viewH = h - 2 * i - (needed.horizontal ? bh : 0);
    if (m_horizontalBar) {
        if (needed.horizontal) {
            const int ih = m_settings.horizontalBarEndInset;
            m_horizontalBar->show();
            m_horizontalBar->bringAbove(nullptr);
            m_horizontalBar->setGeometry(i + m, h - bh - i - m, viewW - 2 * m - ih, bh);
            // The maximum is the last valid scroll position: content 500 in a view of 181 gives
            // 0..319. With an Always policy and content smaller than the view the maximum is
            // negative, so the bar stays visible with an empty range and no thumb.
            m_horizontalBar->setScrollRange(0, m_contentSize.width - viewW, m_scrollPosition.x,
                                            viewW - i - ih);
        } else {
            m_horizontalBar->hide();
        }
    }
    if (m_verticalBar) {
        if (needed.vertical) {
            const int iv = m_settings.verticalBarEndInset;
            m_verticalBar->show();
            m_verticalBar->bringAbove(nullptr);
            m_verticalBar->setGeometry(w - bw - i - m, i + m, bw, viewH - 2 * m - iv);
            m_verticalBar->setScrollRange(0, m_contentSize.height - viewH, m_scrollPosition.y,
                                          viewH - iv - i);
        } else {
            m_verticalBar->hide();
        }
    }
}

void ScrollView::computeStackContentSize() {
    const int i = m_inset;
    int total = 0;
    bool first = true;
    for (const ContentRecord& record : m_content) {
        const int spacing = first ? 0 : m_settings.childSpacing;
        first = false;
        if (!record.included)
            continue;
        // Three included children of 30, 20 and 10 with a spacing of 5 add up to 30 + 25 + 15 =
        // 70.
        total += (m_layoutMode == VerticalStack ? record.window->height() : record.window->width()) + spacing;
    }
    if (m_layoutMode == VerticalStack) {
        const int ch = total + m_settings.extraContentHeight;
        // Reserves room for the vertical bar by estimate, since layoutBars decides on it only
        // later and needs this content size to do so.
        const int vw = ch > height() ? verticalBarWidth() : 0;
        // Across the stack the content fills the view: width 200, no inset, a bar of 15 and a
        // right margin of 10 give 175. A minimum cross extent of 300 would win and make the
        // content wider than the view.
        int cw = width() - 2 * i - vw - m_settings.rightMargin.valueOr(0);
        if (m_settings.minimumCrossExtent.valid)
            cw = std::max(cw, m_settings.minimumCrossExtent.value);
        m_contentSize = Size{cw, ch};
    } else {
        const int cw = total + m_settings.extraContentWidth;
        const int hh = cw > width() ? horizontalBarHeight() : 0;
        int ch = height() - 2 * i - hh - m_settings.bottomMargin.valueOr(0);
        if (m_settings.minimumCrossExtent.valid)
            ch = std::max(ch, m_settings.minimumCrossExtent.value);
        m_contentSize = Size{cw, ch};
    }
    // The stack may have become shorter, so the position is brought back into range before the
    // bars receive it.
    m_scrollPosition = clamped(m_scrollPosition);
}

void ScrollView::layoutStack() {
    const int i = m_inset;
    if (m_layoutMode == VerticalStack) {
        // Uses the bars' actual visibility, which is why this has to run after layoutBars.
        int cross = width() - 2 * i - (verticalBarShown() ? verticalBarWidth() : 0) -
                    m_settings.rightMargin.valueOr(0);
        if (m_settings.minimumCrossExtent.valid)
            cross = std::max(cross, m_settings.minimumCrossExtent.value);
        int y = i;
        for (ContentRecord& record : m_content) {
            Window& child = *record.window;
            // Only the size across the stack changes here; placeContent moves the window later.
            // The height is read again below, so a child that adapts its height to the new width
            // is stacked with the result.
            child.setGeometry(child.rect().left, child.rect().top, cross, child.height());
            record.position = Point{i, y};
            // An excluded child gets a position but does not advance y, so the next one starts at
            // the same place.
            if (record.included)
                y += child.height() + m_settings.childSpacing;
        }
    } else {
        int cross = height() - 2 * i - (horizontalBarShown() ? horizontalBarHeight() : 0) -
                    m_settings.bottomMargin.valueOr(0);
        if (m_settings.minimumCrossExtent.valid)
            cross = std::max(cross, m_settings.minimumCrossExtent.value);
        int x = i;
        for (ContentRecord& record : m_content) {
            Window& child = *record.window;
            child.setGeometry(child.rect().left, child.rect().top, child.width(), cross);
            record.position = Point{x, i};
            if (record.included)
                x += child.width() + m_settings.childSpacing;
        }
    }
}

void ScrollView::placeContent() {
    const int viewW = viewportWidthForScrolling() - m_settings.rightMargin.valueOr(0);
    const int viewH = viewportHeight();
    // The part of the content on view, in content coordinates with inclusive edges. Horizontally
    // it leaves out the right margin as well.
    const Rect visible(m_scrollPosition.x, m_scrollPosition.x + viewW - 1, m_scrollPosition.y,
                       m_scrollPosition.y + viewH - 1);
    for (const ContentRecord& record : m_content) {
        Window& child = *record.window;
        if (!record.included) {
            child.hide();
            continue;
        }
        const Rect area(record.position.x, record.position.x + child.width() - 1, record.position.y,
                        record.position.y + child.height() - 1);
        // Only a window wholly outside is hidden; one that is partly in view is placed and shown.
        if (area.intersected(visible).isEmpty()) {
            child.hide();
            continue;
        }
        // Turns content into view coordinates: a child at y 250 with the view scrolled to 200
        // lands at 50. It is placed before it is shown, so that it does not appear at its old
        // spot.
        child.setGeometry(record.position.x - m_scrollPosition.x, record.position.y - m_scrollPosition.y,
                          child.width(), child.height());
        child.show();
    }
}

void ScrollView::relayout() {
    // While the layout is suspended, changes stay in the records and the members and no window
    // moves.
    if (m_layoutSuspended)
        return;
    // The order matters: the bars depend on the content size, the stack's cross extent on which
    // bars are shown, and the placement on the stacked positions.
    if (isStacking())
        computeStackContentSize();
    layoutBars();
    if (isStacking())
        layoutStack();
    placeContent();
}

// Splitters.

void ScrollView::connectSplitter(Window* window) {
    // Windows of other types pass through untouched, so insertChild can call this for whatever it
    // is given.
    if (auto* splitter = dynamic_cast<Splitter*>(window))
        splitter->dragged.connectM(&ScrollView::onSplitterMoved, *this);
}

void ScrollView::onSplitterMoved(Splitter* splitter, int position) {
    if (!splitter || !isStacking())
        return;
    const checked_value<std::size_t> index = findChild(splitter);
    // A splitter resizes the record just before it in the list, so the first one has nothing to
    // act on. One whose record was removed is not found and is ignored too.
    if (!index.valid || index.value == 0)
        return;
    const bool vertical = m_layoutMode == VerticalStack;
    const ContentRecord& resized = m_content[index.value - 1];
    Window& child = *resized.window;
    const int extent = vertical ? child.height() : child.width();
    const Point at = m_content[index.value].position;
    // The reported position is compared in view coordinates. With a child 80 high, the splitter at
    // content y 80 and no scrolling, a drag to 100 gives 20 and a new height of 100.
    const int delta = position - (vertical ? at.y - m_scrollPosition.y : at.x - m_scrollPosition.x);
    int next = extent + delta;
    if (m_settings.limitSplitterGrowth) {
        int used = 0;
        for (const ContentRecord& record : m_content)
            used += vertical ? record.window->height() : record.window->width();
        // With a view 300 high and 290 in use only 10 are free, so that drag by 20 grows the child
        // to 90 instead.
        const int free = (vertical ? height() : width()) - used;
        if (delta > free)
            next = extent + free;
    }
    // Without a minimum the child keeps at least 1 pixel. The maximum is applied last, so it wins
    // over a larger minimum.
    next = std::max(next, resized.minimumExtent.valueOr(1));
    if (resized.maximumExtent.valid)
        next = std::min(next, resized.maximumExtent.value);
    if (next == extent)
        return;
    if (vertical)
        child.setGeometry(child.rect().left, child.rect().top, child.width(), next);
    else
        child.setGeometry(child.rect().left, child.rect().top, next, child.height());
    relayout();
}

// Window operations.

void ScrollView::draw(DrawContext& dc) {
    const Rect savedClip = dc.clipRect();
    const bool bordered = m_borderColor.valid && m_border->style() != Borders::None;
    if (bordered) {
        const Point origin = dc.origin();
        // The clip rectangle is in the context's coordinates, hence the origin: at origin x 10,
        // width 100 and inset 2 the children are confined to 12..107.
        const Rect inner(origin.x + m_inset, origin.x + width() - 1 - m_inset, origin.y + m_inset,
                         origin.y + height() - 1 - m_inset);
        dc.setClipRect(inner.intersected(savedClip));
    }
    Window::draw(dc);
    if (bordered) {
        // The border comes last and under the restored clip, so it lies over the children and can
        // use the inset area they were kept out of.
        dc.setClipRect(savedClip);
        m_border->draw(dc);
    }
}

void ScrollView::childRemoved(Window* child) {
    // While the view itself is being destroyed its children leave too, and a layout would touch
    // windows that are going away.
    if (isDestroying())
        return;
    // Bar pointers and the record are cleared before relayout, which would otherwise use the
    // removed window.
    if (child == m_horizontalBar)
        m_horizontalBar = nullptr;
    if (child == m_verticalBar)
        m_verticalBar = nullptr;
    const checked_value<std::size_t> index = findChild(child);
    if (index.valid)
        m_content.erase(m_content.begin() + static_cast<std::ptrdiff_t>(index.value));
    relayout();
}

void ScrollView::enabledChanged(bool enabled) {
    if (m_horizontalBar)
        m_horizontalBar->setEnabled(enabled);
    if (m_verticalBar)
        m_verticalBar->setEnabled(enabled);
}

void ScrollView::geometryChanged() {
    // A larger view has fewer scroll positions: content of 500 ends at 400 in a viewport of 100
    // but at 300 in one of 200.
    m_scrollPosition = clamped(m_scrollPosition);
    relayout();
    m_border->setRect(Rect(0, width() - 1, 0, height() - 1));
}

bool ScrollView::mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) {
    // With this setting, a turn with both keys held is reported as unhandled and scrolls nothing.
    if (m_settings.wheelPassesCtrlShift && (flags & kViewWheelCtrl) && (flags & kViewWheelShift))
        return false;
    if (!m_verticalBar || (m_verticalPolicy != AsNeeded && m_verticalPolicy != Always))
        return false;
    // The bar expects a point relative to itself. It does the scrolling: its valueChanged runs
    // onVerticalBarChanged, so m_scrollPosition is up to date when scrolled goes out, which
    // happens even if the position did not change.
    const Point barPoint{point.x - m_verticalBar->rect().left, point.y - m_verticalBar->rect().top};
    const bool handled = m_verticalBar->mouseWheel(barPoint, delta, flags);
    scrolled.emit(m_scrollPosition);
    return handled;
}

} // namespace UI
