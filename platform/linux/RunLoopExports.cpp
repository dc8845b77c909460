#include "platform/RunLoopExports.h"

#include "platform/DebugOutput.h"
#include "platform/RunLoop.h"
#include "platform/ThreadCancellation.h"

#include <cstdio>
#include <exception>

// Nothing thrown may reach the host: each function answers with its
// documented fallback and one line on standard error. Only the host's own
// cancellation of its thread passes, from a modal loop that a callback of
// the round runs (platform/ThreadCancellation.h).

namespace {

void reportFailure(const char* function, const char* what) noexcept {
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s\n", function, what);
    Platform::debugOutput().write(line);
}

} // namespace

extern "C" int KvRunLoopGetFd(void) {
    const Platform::HostCall call;
    try {
        return Platform::RunLoop::forCurrentThread()->descriptor();
    } catch (const std::exception& error) {
        reportFailure("KvRunLoopGetFd", error.what());
    } catch (...) {
        reportFailure("KvRunLoopGetFd", "unknown failure");
    }
    return -1;
}

extern "C" int KvRunLoopRunDue(void) {
    const Platform::HostCall call;
    try {
        return Platform::RunLoop::forCurrentThread()->runDue();
    } catch (const std::exception& error) {
        reportFailure("KvRunLoopRunDue", error.what());
    } catch (...) {
        if (Platform::unwindingFromCancellation())
            throw;
        reportFailure("KvRunLoopRunDue", "unknown failure");
    }
    return 0;
}
