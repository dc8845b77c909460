#include "platform/ThreadCancellation.h"

namespace Platform {

namespace {

// The host's calls into the library on this thread, and the cancellation
// state the outermost found.
thread_local int t_hostCalls = 0;
thread_local int t_hostState = PTHREAD_CANCEL_ENABLE;
// The stretches of this thread that must run to their end.
thread_local int t_deferred = 0;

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
}

} // namespace Platform
