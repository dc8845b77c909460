/*
 * Keeps the process-wide flash switches and a per-thread pause flag; each pause restores the value
 * it found, so nested pauses end with the outermost.
 */
#include "Canvas/UI/HotDraw.h"

namespace UI {

std::atomic<std::uint32_t> hotDrawMode{0};
std::atomic<bool> hotDrawTextOnly{false};

namespace {

thread_local bool t_textFlashPaused = false;

} // namespace

bool hotDrawTextFlashOn() {
    return hotDrawTextOnly.load(std::memory_order_relaxed) && !t_textFlashPaused;
}

HotDrawTextPause::HotDrawTextPause()
    : m_wasPaused(t_textFlashPaused) {
    t_textFlashPaused = true;
}

HotDrawTextPause::~HotDrawTextPause() {
    t_textFlashPaused = m_wasPaused;
}

} // namespace UI
