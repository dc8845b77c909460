/*
 * Moves the find only to a descendant of the current one, so an unrelated window visited later
 * cannot replace it.
 */
#include "Canvas/UI/CursorWindowVisitor.h"

#include "Canvas/UI/Window.h"

namespace UI {

Frame::WindowVisitor::Result CursorWindowVisitor::visitBefore(Window& window) {
    if (window.cursorSet() && (!m_found || m_found->isAncestorOf(&window, false)))
        m_found = &window;
    return Continue;
}

} // namespace UI
