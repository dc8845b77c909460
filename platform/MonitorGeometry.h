#pragma once

#include "platform/WindowSystem.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace Platform {

// Which monitor holds a place on the screen, and what each monitor leaves to
// windows: plain geometry over the window system's rectangles, and the two
// questions the toolkit asks a window system with it. Values only; any
// thread (the two questions on the thread of the connection they are given).

// The part two rectangles share; 0 wide or high when they do not meet.
ScreenRect intersection(const ScreenRect& a, const ScreenRect& b);

// Monitors of the given bounds, each with its work area: the desktop's work
// area (one rectangle over the whole screen, as window managers publish it)
// cut to the monitor, or the whole monitor where that leaves nothing. The
// monitor at `primary` is flagged (none when the index is past the end).
std::vector<Monitor> monitorsInWorkArea(const std::vector<ScreenRect>& bounds, std::size_t primary,
                                        const ScreenRect& desktopWorkArea);

// The monitor that holds a rectangle: the one whose bounds it shares the
// most pixels with; when it shares none (a place saved on a monitor that has
// gone), the nearest one; a tie goes to the earlier monitor. An empty
// rectangle counts as its top-left pixel. None without monitors.
std::optional<std::size_t> monitorHolding(const std::vector<Monitor>& monitors, const ScreenRect& rect);

// The work area of the monitor that holds the rectangle; the desktop's work
// area when the system tells of no monitor.
ScreenRect workAreaHolding(WindowSystem& system, const ScreenRect& rect);

// The work area of the monitor that shows the window (a box is centred on
// its owner's), the primary monitor's for none or for a window the system
// cannot place.
ScreenRect workAreaOfWindow(WindowSystem& system, WindowId window);

} // namespace Platform
