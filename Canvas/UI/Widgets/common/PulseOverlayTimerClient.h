#pragma once

#include <cstdint>

namespace UI {

class PulseOverlayTimer;

// A button whose highlight follows the shared pulse of a plug-in window's
// pulse overlay timer: the timer calls pulseChanged after every change of
// the pulse (phase 0 stopped, 1 on, 2 fading out, 3 off, 4 fading in).
class PulseOverlayTimerClient {
public:
    virtual ~PulseOverlayTimerClient() = default;
    virtual void pulseChanged(int phase, std::uint8_t alpha) = 0;
};

} // namespace UI
