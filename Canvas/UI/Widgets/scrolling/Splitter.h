#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"

#include <cstdint>

namespace UI {

// A thin bar the user drags to move a divider between panes. It never moves
// itself: it proposes where its leading edge should go (its left edge in the
// parent for a vertical bar, its top edge for a horizontal one) through
// `dragged`, always followed by `changed`, and the owner of the panes moves
// it and clamps the position. A live splitter proposes at every move of the
// drag, another one once at the release.
//
// User-interface thread only.
class Splitter : public Window {
public:
    // orientation: 0 a vertical bar 3 pixels wide, moved left and right;
    // anything else a horizontal bar 3 pixels high.
    Splitter(Frame& frame, Window* parent, const String& name, int orientation, bool live);
    ~Splitter() override;

    Signal<Splitter*, int> dragged;
    Signal<> changed;

    bool isVertical() const { return m_orientation == 0; }
    bool isLive() const { return m_live; }
    bool isDragging() const { return m_dragging; }

    void draw(DrawContext& dc) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;

protected:
    void fill(DrawContext& dc, std::uint32_t color);

private:
    int positionFor(Point point) const;
    void propose(Point point);

    int m_orientation = 0;
    bool m_live = false;
    int m_grab = 0;
    bool m_dragging = false;
};

// The plain-style splitter: the same bar in grey.
class SimpleSplitter : public Splitter {
public:
    using Splitter::Splitter;

    void draw(DrawContext& dc) override;
};

} // namespace UI
