#include "platform/RunLoop.h"

#include <poll.h>

#include <cerrno>

namespace Platform {

// Kept apart from the run loop: it holds no state, so the desktop module
// carries its own copy instead of calling back into the library for it.
bool waitReadable(int fd, int timeoutMs) noexcept {
    if (fd < 0)
        return false;
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (ready > 0)
            return (entry.revents & POLLIN) != 0;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

} // namespace Platform
