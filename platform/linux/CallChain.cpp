#include "platform/CallChain.h"

#include <execinfo.h>

#include <algorithm>

namespace Platform {

// Kept out of line so that the frames it counts are the ones its callers see.
__attribute__((noinline)) int callerReturnAddresses(void** out, int capacity, int skipFrames) noexcept {
    if (!out || capacity <= 0 || skipFrames < 0)
        return 0;
    // Where our caller resumes anchors the walk: how many frames of its own
    // the unwinder reports (itself, an interceptor) differs between builds.
    void* const callerResumes = __builtin_return_address(0);
    constexpr int kSpareFrames = 8;
    constexpr int kMaxFrames = 256 + kSpareFrames;
    void* frames[kMaxFrames];
    const int wanted = std::min(kMaxFrames, capacity + skipFrames + kSpareFrames);
    const int got = backtrace(frames, wanted);
    int anchor = 1;
    for (int i = 0; i < std::min(got, kSpareFrames); ++i) {
        if (frames[i] == callerResumes) {
            anchor = i;
            break;
        }
    }
    const int first = anchor + 1 + skipFrames;
    const int count = std::clamp(got - first, 0, capacity);
    std::copy(frames + first, frames + first + count, out);
    return count;
}

} // namespace Platform
