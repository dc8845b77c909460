#pragma once

#include "Canvas/UI/Window.h"

#include <cstdint>

namespace UI {

// The window that outlines the focus window while the keyboard is used to
// move the focus. Every frame has one (made through the canvas's widget
// creators), kept top-most and never hit by the mouse. This base jumps to
// its target; the standard widgets animate the move.
//
// User-interface thread only.
class FocusIndicator : public Window {
public:
    FocusIndicator(Frame& frame, Window* parent, const String& name = "Focus Indicator");
    ~FocusIndicator() override;

    // The look the frame asks for (the focus window's focusIndicatorStyle).
    std::int32_t style() const { return m_style; }
    void setStyle(std::int32_t style) { m_style = style; }
    const Rect& target() const { return m_target; }
    // The rectangle (frame coordinates) to outline.
    virtual void setTarget(const Rect& rect) { m_target = rect; }
    virtual void stopAnimation() {}
    // Goes to the rectangle, jumping when immediate or when the style
    // changes.
    virtual void moveTo(const Rect& rect, std::int32_t style, bool immediate);

private:
    std::int32_t m_style = 0;
    Rect m_target;
};

} // namespace UI
