#pragma once

#include "params/UI/Point.h"

#include <cstdint>

namespace UI::Native {

// The colour of one screen pixel as 0xFFRRGGBB (alpha always 255, whatever
// the screen surface reports); opaque black 0xFF000000 when it cannot be
// read. The palette editor picks colours under the mouse with it.
// User-interface thread (it uses that thread's window system).
std::uint32_t captureScreenPixel(Point screenPoint);

} // namespace UI::Native
