#include "platform/RunLoop.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace Platform {

// Kept apart from the run loop: it holds no state, so the desktop module
// carries its own copy instead of calling back into the library for it.
bool waitReadable(int fd, int timeoutMs) {
    if (fd < 0)
        return false;
    using Clock = std::chrono::steady_clock;
    // A signal that the host's handler takes ends poll early; the wait goes
    // on for what is left of its time, not for all of it again, or a host
    // whose timer fires faster than the time-out would never see it end.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    int wait = timeoutMs < 0 ? -1 : timeoutMs;
    for (;;) {
        const int ready = poll(&entry, 1, wait);
        if (ready > 0)
            return (entry.revents & POLLIN) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
        if (timeoutMs < 0)
            continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        wait = static_cast<int>(left);
    }
}

} // namespace Platform
