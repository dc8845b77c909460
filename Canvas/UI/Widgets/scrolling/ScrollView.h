#pragma once

#include "Canvas/UI/Window.h"

#include "params/UI/Size.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

class Borders;
class ScrollBar;
class Splitter;

// A window-sized viewport onto a larger content area. The content is a list
// of child windows, each at a position in content coordinates; the view
// moves them by the scroll position and shows only those that meet the
// viewport, so that long lists cost nothing to draw or hit-test outside it.
// It owns a horizontal and a vertical scroll bar (given, or made by the
// canvas's scroll-bar creator), places and feeds them, and follows their
// values. Optionally it stacks its children vertically or horizontally and
// computes the content size itself; a splitter child then resizes the child
// before it. With a border colour, an outline is drawn around the view.
//
// A bar the view could not get counts as never shown, and without a
// vertical bar the wheel is left to the parent.
//
// User-interface thread only.
class ScrollView : public Window {
public:
    enum LayoutMode : int { FreeLayout = 0, VerticalStack = 1, HorizontalStack = 2 };
    // Any value other than AsNeeded and Always means Never.
    enum BarPolicy : int { AsNeeded = 0, Never = 1, Always = 2 };

    // Settings the owner sets directly, then calls relayout.
    struct Settings {
        // A splitter drag grows a child at most by the room left in the view.
        bool limitSplitterGrowth = false;
        // Pixels taken off each bar's length and page.
        int horizontalBarEndInset = 0;
        int verticalBarEndInset = 0;
        // Added to the stacked children's total along the stacking axis.
        int extraContentWidth = 0;
        int extraContentHeight = 0;
        int childSpacing = 0;
        // Wheel events with Ctrl and Shift both held go to the parent.
        bool wheelPassesCtrlShift = false;
        // The smallest cross extent given to stacked children.
        checked_value<int> minimumCrossExtent;
        // Width kept free at the right of the viewport.
        checked_value<int> rightMargin;
        // Height kept free below the children of a horizontal stack.
        checked_value<int> bottomMargin;
    };

    // A bar given is re-parented into the view; otherwise the canvas's
    // creator set makes "<name> Horizontal ScrollBar" and "<name> Vertical
    // ScrollBar".
    ScrollView(Frame& frame, Window* parent, const String& name, int layoutMode, int horizontalBarPolicy,
               int verticalBarPolicy, ScrollBar* horizontalBar = nullptr, ScrollBar* verticalBar = nullptr,
               checked_value<std::uint32_t> borderColor = {});
    ~ScrollView() override;

    // After every wheel event passed to the vertical bar, with the scroll
    // position.
    Signal<Point> scrolled;

    // Content list. Indexes past the end (and unknown windows) are ignored.
    void insertChild(std::size_t index, Window* window, checked_value<int> minimumExtent = {},
                     checked_value<int> maximumExtent = {});
    void insertChildAt(std::size_t index, Window* window, Point contentPosition, bool included);
    void setChildPosition(Window* window, Point contentPosition);
    void setChildIncluded(Window* window, bool included);
    void removeChildAt(std::size_t index);
    void removeAllChildren();
    checked_value<std::size_t> findChild(const Window* window) const;
    std::size_t childCount() const { return m_content.size(); }
    Point childPosition(std::size_t index) const;

    const Size& contentSize() const { return m_contentSize; }
    // Nothing in a stacking view, whose size is computed.
    void setContentSize(Size size);
    Point scrollPosition() const { return m_scrollPosition; }
    // Clamped to the valid positions.
    void setScrollPosition(Point position);
    void setScrollPosition(int x, int y) { setScrollPosition(Point{x, y}); }
    void scrollContentBy(int dx, int dy);
    // The rectangle in content coordinates.
    void scrollRectIntoView(const Rect& rect);
    void scrollChildIntoView(const Window* window);
    // The number of valid scroll positions along x and y (at least 1 each).
    Point scrollPositionCount() const;

    const checked_value<std::uint32_t>& borderColor() const { return m_borderColor; }
    void setBorderColor(checked_value<std::uint32_t> color);
    int barMargin() const { return m_barMargin; }
    void setBarMargin(int margin);
    int inset() const { return m_inset; }

    Settings& settings() { return m_settings; }
    bool layoutSuspended() const { return m_layoutSuspended; }
    // Whoever suspends the layout resumes it and calls relayout.
    void setLayoutSuspended(bool suspended) { m_layoutSuspended = suspended; }
    void relayout();

    int layoutMode() const { return m_layoutMode; }
    ScrollBar* horizontalBar() const { return m_horizontalBar; }
    ScrollBar* verticalBar() const { return m_verticalBar; }

    void draw(DrawContext& dc) override;
    void childRemoved(Window* child) override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;

private:
    struct ContentRecord {
        Window* window;
        Point position;
        checked_value<int> minimumExtent;
        checked_value<int> maximumExtent;
        bool included;
    };
    struct BarsNeeded {
        bool horizontal;
        bool vertical;
    };

    ScrollBar* adoptBar(ScrollBar* given, const String& name, unsigned int orientation);
    void onHorizontalBarChanged(int value);
    void onVerticalBarChanged(int value);
    void onSplitterMoved(Splitter* splitter, int position);
    void connectSplitter(Window* window);
    bool isStacking() const { return m_layoutMode == VerticalStack || m_layoutMode == HorizontalStack; }
    BarsNeeded barsNeeded() const;
    void layoutBars();
    void computeStackContentSize();
    void layoutStack();
    void placeContent();
    Point clamped(Point position) const;
    // The bars' own cross extents, 0 for a missing bar.
    int verticalBarWidth() const;
    int horizontalBarHeight() const;
    bool verticalBarShown() const;
    bool horizontalBarShown() const;
    // W - 2i - vw, without the right margin.
    int viewportWidthForScrolling() const;
    int viewportHeight() const;

    int m_layoutMode;
    int m_horizontalPolicy;
    int m_verticalPolicy;
    ScrollBar* m_horizontalBar = nullptr;
    ScrollBar* m_verticalBar = nullptr;
    checked_value<std::uint32_t> m_borderColor;
    int m_barMargin = 0;
    int m_inset = 0;
    Settings m_settings;
    std::unique_ptr<Borders> m_border;
    std::vector<ContentRecord> m_content;
    Size m_contentSize{100, 100};
    Point m_scrollPosition;
    bool m_layoutSuspended = false;
};

} // namespace UI
