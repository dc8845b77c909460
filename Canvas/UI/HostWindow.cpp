#include "Canvas/UI/HostWindow.h"

namespace UI::Native {

HostWindow::~HostWindow() = default;

void HostWindow::dirtyRectAdded(const Rect&) {}

} // namespace UI::Native
