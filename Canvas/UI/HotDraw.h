#pragma once

#include <cstdint>

namespace UI {

// The developer console's repaint flasher: while active, every region a
// frame repaints (or, with hotDrawTextOnly, every text drawn) is washed in a
// random red so that a developer sees what is redrawn. hotDrawMode: 0 off,
// 1 while Caps Lock is on, 2 while the pointer is in the screen's top-left
// 20 x 20 pixels, 3 always.
//
// User-interface thread only: the console writes them there and the paint
// pass reads them there.
extern std::uint32_t hotDrawMode;
extern bool hotDrawTextOnly;

} // namespace UI
