#pragma once

#include "Canvas/UI/Frame.h"

namespace UI {

class Window;

// Finds the window whose cursor applies at a point: the deepest window on
// the visited path that has a cursor of its own.
class CursorWindowVisitor : public Frame::WindowVisitor {
public:
    Result visitBefore(Window& window) override;
    Result visitAfter(Window& window) override { return m_found ? Stop : Continue; }

    Window* found() const { return m_found; }

private:
    Window* m_found = nullptr;
};

} // namespace UI
