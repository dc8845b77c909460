#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <optional>

namespace Platform::X11 {

// What a display tells about its pixels: the desktop's resolution setting
// and the refresh rate of its outputs. Read-only questions; any thread with
// its own display connection.

// The scale that the "Xft.dpi" entry of a resource-manager text (the root
// window's RESOURCE_MANAGER) sets: dpi / 96. 1.0 without the entry, or when
// it is no number between 24 and 960 dpi (a scale of 0.25 to 10); anything
// else would make windows too small to use or too big for any screen.
float scaleFromResources(const char* resources);

// The refresh rate of a mode in whole hertz (the dot clock over the total
// pixels of a frame, for an interlaced mode twice that); none when the
// server gives no clock or totals (virtual servers).
std::optional<std::uint32_t> modeRefreshRate(const XRRModeInfo& mode);

// The refresh rate of the output (CRTC) that shows the screen point; none
// when no active CRTC holds it or its mode gives no rate.
std::optional<std::uint32_t> refreshRateAt(Display* display, ::Window root, int x, int y);

} // namespace Platform::X11
