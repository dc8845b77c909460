#include "Canvas/UI/HostWindow.h"

namespace UI::Native {

HostWindow::~HostWindow() = default;

void HostWindow::dirtyRectAdded(const Rect&) {}

void HostWindow::tickWanted() {}

} // namespace UI::Native
