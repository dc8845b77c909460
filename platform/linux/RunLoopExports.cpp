#include "platform/RunLoopExports.h"

#include "platform/DebugOutput.h"
#include "platform/RunLoop.h"

#include <cstdio>
#include <exception>

// Nothing thrown may reach the host: each function answers with its
// documented fallback and one line on standard error.

namespace {

void reportFailure(const char* function, const char* what) noexcept {
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s\n", function, what);
    Platform::debugOutput().write(line);
}

} // namespace

extern "C" int KvRunLoopGetFd(void) {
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
    try {
        return Platform::RunLoop::forCurrentThread()->runDue();
    } catch (const std::exception& error) {
        reportFailure("KvRunLoopRunDue", error.what());
    } catch (...) {
        reportFailure("KvRunLoopRunDue", "unknown failure");
    }
    return 0;
}
