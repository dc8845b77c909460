#include "platform/ThreadCancellation.h"

#include "platform/StackRoom.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace Platform {

namespace {

// The host's calls into the library on this thread, and the cancellation
// state the outermost found.
thread_local int t_hostCalls = 0;
thread_local int t_hostState = PTHREAD_CANCEL_ENABLE;
// The stretches of this thread that must run to their end.
thread_local int t_deferred = 0;

#if defined(__SANITIZE_ADDRESS__)
// The system unwinds a cancelled thread's frames without AddressSanitizer
// hearing of it: the poison of the frames below a wait stays, and the
// destructors and the rethrow on the way out would take it for an overflow.
// A wait's frames below this one are a few kilobytes deep.
constexpr std::size_t kUnwoundFramesBytes = 16 * 1024;

[[gnu::noinline]] void unpoisonUnwoundFrames() noexcept {
    // The first look at the stack's bounds may read the process's maps.
    const CancellationBlocked whole;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::size_t span = std::min(kUnwoundFramesBytes, stackRoomLeft());
    __asan_unpoison_memory_region(reinterpret_cast<const void*>(here - span), span);
}
#endif

} // namespace

HostCall::HostCall() noexcept {
    if (t_hostCalls++ == 0)
        t_hostState = m_blocked.before();
}

HostCall::~HostCall() {
    --t_hostCalls;
}

CancellationDeferred::CancellationDeferred() noexcept {
    ++t_deferred;
}

CancellationDeferred::~CancellationDeferred() {
    --t_deferred;
}

CancellationAllowed::CancellationAllowed() noexcept {
    if (t_hostCalls != 1 || t_deferred != 0)
        return;
    pthread_setcancelstate(t_hostState, &m_before);
    m_changed = true;
}

CancellationAllowed::~CancellationAllowed() {
    if (m_changed)
        pthread_setcancelstate(m_before, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    unpoisonUnwoundFrames();
#endif
}

} // namespace Platform
