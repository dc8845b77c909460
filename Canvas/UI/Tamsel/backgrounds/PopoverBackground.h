#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

class NinePartImage;

// The panel behind the family's popovers: a nine-part rounded panel child
// with an optional arrow on the left, right or bottom side pointing at the
// control the popover belongs to. The panel is shrunk on the arrow's side
// and the arrow, drawn over the panel's edge, hides that edge where it sits.
// "Arrow" ("PopoverBackgroundArrow") picks the side; "Arrow Offset" places
// the arrow along it and re-lays out at once, while a new "Arrow" shows in
// the layout at the next geometry change. The window swallows every mouse
// event, so nothing beneath a popover gets them.
//
// User-interface thread only.
class PopoverBackground : public Window {
public:
    enum ArrowStyle : std::int32_t { None = 0, Left = 1, Right = 2, Bottom = 3, BottomRight = 4 };

    PopoverBackground(Frame& frame, Window* parent, const String& name, ArrowStyle arrowStyle = None,
                      std::int32_t arrowOffset = 0);
    ~PopoverBackground() override;

    NinePartImage* mainBackground() const { return m_mainBackground; }
    ArrowStyle arrowStyle() const { return m_arrowStyle; }
    std::int32_t arrowOffset() const { return m_arrowOffset; }
    const std::shared_ptr<DIBits>& arrowImage() const { return m_arrowImage; }

    void draw(DrawContext& dc) override;
    void geometryChanged() override;
    bool leftButtonDown(Point, std::uint32_t) override { return true; }
    bool leftButtonUp(Point, std::uint32_t) override { return true; }
    bool leftDoubleClick(Point, std::uint32_t) override { return true; }
    bool rightButtonDown(Point, std::uint32_t) override { return true; }
    bool rightButtonUp(Point, std::uint32_t) override { return true; }
    bool rightDoubleClick(Point, std::uint32_t) override { return true; }
    bool mouseMove(Point, std::uint32_t) override { return true; }
    bool mouseWheel(Point, std::int32_t, std::uint32_t) override { return true; }

private:
    void onArrowChanged();
    void onArrowOffsetChanged();

    std::shared_ptr<DIBits> m_arrowImage;
    ArrowStyle m_arrowStyle;
    std::int32_t m_arrowOffset;
    NinePartImage* m_mainBackground = nullptr;
};

} // namespace UI::Tamsel
