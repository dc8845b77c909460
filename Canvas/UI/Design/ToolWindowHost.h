#pragma once

#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI {

class Window;

// Sets up the frame of a design tool the one way every tool window is set
// up: the tool covers the frame and takes its keys first, the frame paints
// in its background colour and stays out of runtime design, and its native
// window opens as a resizable, captioned tool window owned by the top-level
// window of the canvas's main frame, hidden until the design aid shows it,
// at the geometry its host window saved ("HostWindowGeometry/<host window
// name>.Geometry") or else at the default client rectangle, no smaller than
// the minimum size. A frame without a host window gets no native window.
//
// User-interface thread only.
class ToolWindowHost {
public:
    // Without a minimum size the window keeps no limit.
    static void open(Window& tool, const String& title, const Rect& defaultClientRect,
                     const checked_value<Size>& minimumSize, std::uint32_t backgroundColor);
};

} // namespace UI
