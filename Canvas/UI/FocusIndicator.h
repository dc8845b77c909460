#pragma once

#include "Canvas/UI/Window.h"

#include <cstdint>

namespace UI {

// The window that outlines the focus window while the keyboard is used to
// move the focus. Every frame has one (made through the canvas's widget
// creators), kept top-most and never hit by the mouse. It glides from one
// focus rectangle to the next over 125 ms on the frame's window animator and
// jumps when the focus style changes. This one draws nothing; the style
// family's indicator draws the mark.
//
// User-interface thread only.
class FocusIndicator : public Window {
public:
    static constexpr std::uint32_t kMoveDurationMs = 125;

    FocusIndicator(Frame& frame, Window* parent, const String& name = "FocusIndicator");
    ~FocusIndicator() override;

    // The look the frame asks for (the focus window's focusIndicatorStyle).
    std::int32_t style() const { return m_style; }
    void setStyle(std::int32_t style) { m_style = style; }
    const Rect& target() const { return m_target; }
    // The rectangle (frame coordinates) to outline.
    virtual void setTarget(const Rect& rect) { m_target = rect; }
    // The rectangle the indicator covers for a focus rectangle; unchanged
    // here, grown by indicators that draw around the window.
    virtual Rect adjustFocusRect(const Rect& rect) { return rect; }
    // Ends a running move where it has got to.
    virtual void stopAnimation();
    // Goes to the rectangle: jumps when immediate or when the style changes,
    // else glides from where it is.
    virtual void moveTo(const Rect& rect, std::int32_t style, bool immediate);
    bool isAnimating() const { return m_animationRunning; }

    void draw(DrawContext&) override {}

private:
    void jumpTo(const Rect& rect);

    std::int32_t m_style = 0;
    Rect m_target;
    std::uint32_t m_animationId = 0;
    bool m_animationRunning = false;
};

} // namespace UI
