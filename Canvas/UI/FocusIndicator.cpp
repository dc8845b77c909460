#include "Canvas/UI/FocusIndicator.h"

namespace UI {

FocusIndicator::FocusIndicator(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name, 4) {}

FocusIndicator::~FocusIndicator() = default;

void FocusIndicator::moveTo(const Rect& rect, std::int32_t style, bool) {
    m_style = style;
    setFrameGeometry(rect.left, rect.top, static_cast<int>(rect.width()), static_cast<int>(rect.height()));
}

} // namespace UI
