#pragma once

#include "Canvas/UI/Window.h"

#include "params/UI/Rect.h"

namespace UI::DesignGeometry {

// A window's edges and extent in frame pixels along one axis (0 horizontal,
// 1 vertical), and the moves design mode makes along it.

inline int nearEdge(const Window& window, int axis) {
    return axis == 0 ? window.framePosition().x : window.framePosition().y;
}

inline int extent(const Window& window, int axis) {
    return axis == 0 ? window.width() : window.height();
}

inline int farEdge(const Window& window, int axis) {
    return nearEdge(window, axis) + extent(window, axis) - 1;
}

inline int centre(const Window& window, int axis) {
    return nearEdge(window, axis) + extent(window, axis) / 2;
}

// Moves the window so that its near edge lies at a frame coordinate, keeping
// its size.
inline void setNearEdge(Window& window, int axis, int position) {
    const Point at = window.framePosition();
    window.setFrameGeometry(axis == 0 ? position : at.x, axis == 0 ? at.y : position, window.width(),
                            window.height());
}

inline void setFarEdge(Window& window, int axis, int position) {
    setNearEdge(window, axis, position - extent(window, axis) + 1);
}

// Sets the width or height, keeping the position.
inline void setExtent(Window& window, int axis, int size) {
    const Rect& rect = window.rect();
    window.setGeometry(rect.left, rect.top, axis == 0 ? size : window.width(), axis == 0 ? window.height() : size);
}

inline int nearOf(const Rect& rect, int axis) {
    return axis == 0 ? rect.left : rect.top;
}

inline int farOf(const Rect& rect, int axis) {
    return axis == 0 ? rect.right : rect.bottom;
}

} // namespace UI::DesignGeometry
