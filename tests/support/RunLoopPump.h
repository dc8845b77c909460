#pragma once

#include "platform/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace TestSupport {

// Runs the thread's loop (which serves the X programs the test talks to)
// until done() holds; false at the deadline, which only bounds a hang.
// afterRun, when given, follows each pass of the loop (a flush of the
// window system, say).
inline bool pumpRunLoopUntil(Platform::RunLoop& loop, const std::function<bool()>& done, int seconds = 60,
                             const std::function<void()>& afterRun = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        const int due = loop.runDue();
        if (afterRun)
            afterRun();
        if (done())
            return true;
        Platform::waitReadable(loop.descriptor(), due < 0 ? 50 : std::min(due, 50));
    }
    return true;
}

} // namespace TestSupport
