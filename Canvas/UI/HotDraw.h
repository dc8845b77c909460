#pragma once

#include <atomic>
#include <cstdint>

namespace UI {

// The developer console's repaint flasher: while active, every region a
// frame repaints (or, with hotDrawTextOnly, every text drawn) is washed in a
// random red so that a developer sees what is redrawn. hotDrawMode: 0 off,
// 1 while Caps Lock is on, 2 while the pointer is in the screen's top-left
// 20 x 20 pixels, 3 always.
//
// Threads: the switches are the process's, set by any instance's console or
// wrapper and read by the paint passes of every user-interface thread, so
// they are atomic. A paint pass that repaints everything unwashed pauses the
// text flasher for its own thread only (HotDrawTextPause).
extern std::atomic<std::uint32_t> hotDrawMode;
extern std::atomic<bool> hotDrawTextOnly;

// Whether a text drawn now on this thread is to be flashed, as far as the
// text-only switch goes: the switch is on and no pass of this thread paused it.
bool hotDrawTextFlashOn();

// Pauses the text flasher on the calling thread while it lives.
class HotDrawTextPause {
public:
    HotDrawTextPause();
    ~HotDrawTextPause();
    HotDrawTextPause(const HotDrawTextPause&) = delete;
    HotDrawTextPause& operator=(const HotDrawTextPause&) = delete;

private:
    bool m_wasPaused;
};

} // namespace UI
