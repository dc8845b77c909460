/*
 * Moves the focus outline either in one jump or as an animation run by the frame's window
 * animator. A move first ends the one before it, so the id and the running flag describe a single
 * animation.
 */
#include "Canvas/UI/FocusIndicator.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/WindowAnimator.h"

namespace UI {

FocusIndicator::FocusIndicator(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name, 4) {}

FocusIndicator::~FocusIndicator() = default;

void FocusIndicator::stopAnimation() {
    if (!m_animationRunning)
        return;
    if (WindowAnimator* animator = frame().animations())
        animator->stopAnimations(m_animationId, false);
    m_animationId = 0;
    m_animationRunning = false;
}

void FocusIndicator::jumpTo(const Rect& rect) {
    setFrameGeometry(rect.left, rect.top, static_cast<int>(rect.width()), static_cast<int>(rect.height()));
}

void FocusIndicator::moveTo(const Rect& rect, std::int32_t style, bool immediate) {
    stopAnimation();
    // A new look jumps even when immediate is false.
    if (style != m_style) {
        m_style = style;
        jumpTo(rect);
        return;
    }
    WindowAnimator* animator = frame().animations();
    if (immediate || !animator) {
        jumpTo(rect);
        return;
    }
    // The animator moves the window in its parent's coordinates.
    const Point origin = parent() ? parent()->framePosition() : Point{};
    // Rect takes left, right, top, bottom; a left edge of 50 in a parent at 20 becomes 30.
    const Rect to(rect.left - origin.x, rect.right - origin.x, rect.top - origin.y, rect.bottom - origin.y);
    m_animationRunning = true;
    m_animationId = animator->animateGeometry(
        {}, *this, kMoveDurationMs, this->rect(), to, {},
        [this] {
            m_animationId = 0;
            m_animationRunning = false;
        },
        false);
    // An id of 0 means no animation was started or it has already ended.
    if (m_animationId == 0)
        m_animationRunning = false;
}

} // namespace UI
