#pragma once

#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/String.h"

namespace UI {

class Frame;

// Opens the native window of a design tool's frame the one way every tool
// window opens: a resizable, captioned tool window owned by the top-level
// window of the canvas's main frame, hidden until the design aid shows it, at the geometry its host
// window saved ("HostWindowGeometry/<host window name>.Geometry") or else at
// the default client rectangle, no smaller than the minimum size. Nothing
// for a frame without a host window.
//
// User-interface thread only.
class ToolWindowHost {
public:
    static void open(Frame& frame, const String& title, const Rect& defaultClientRect, Size minimumSize);
};

} // namespace UI
