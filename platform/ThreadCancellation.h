#pragma once

#include <cxxabi.h>
#include <pthread.h>

namespace Platform {

// A host may cancel one of its threads (pthread_cancel, deferred) while it
// runs the library's code. The system then unwinds that thread with an
// exception of its own, which must pass every frame to the thread's start:
// one kept by a catch ends the process ("exception not rethrown"), and one
// that meets a noexcept frame ends it too. So the library meets it in a few
// places only:
//   - each exported entry point holds a HostCall for its call, which blocks
//     cancellation: file work, the window system, a delete, the teardown of
//     an instance and the wrapper's own code called from inside run to their
//     end, and a cancellation asked meanwhile is acted on once the call has
//     returned, at the host's next cancellation point;
//   - the waits without a bound of their own hold a CancellationAllowed,
//     which gives the thread the host's own cancellation state back for the
//     wait: a hand-off still queued for another thread (withdrawn as the
//     thread unwinds) and a modal loop's wait for input. Only in the
//     thread's outermost call into the library: inside a call the wrapper
//     made from one of the library's calls out, the frames outside it are
//     not all made to be unwound;
//   - every catch (...) between those waits and the entry points lets the
//     cancellation through first:
//         catch (...) {
//             if (Platform::unwindingFromCancellation())
//                 throw;
//             ...
//         }

// Inside a catch (...): whether what is handled is the system's unwinding of
// a cancelled thread rather than an exception. It carries no C++ object, so
// a handler that names its type (abi::__forced_unwind) would bind a
// reference to nothing; it is told apart here as the one kind of unwinding
// without a type.
inline bool unwindingFromCancellation() noexcept {
    return abi::__cxa_current_exception_type() == nullptr;
}

// A scope whose code runs to its end on this thread: a wait that another
// thread's work depends on, or system calls inside a noexcept function or a
// destructor. Keeps no state beyond the thread's own, so the modules that
// carry their own copy of a platform function may use it too.
class CancellationBlocked {
public:
    CancellationBlocked() noexcept { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_before); }
    ~CancellationBlocked() { pthread_setcancelstate(m_before, nullptr); }
    CancellationBlocked(const CancellationBlocked&) = delete;
    CancellationBlocked& operator=(const CancellationBlocked&) = delete;

    // The state the thread had before.
    int before() const noexcept { return m_before; }

private:
    int m_before = PTHREAD_CANCEL_ENABLE;
};

// One call of the host into an exported entry point, for its length (see
// above). Nests: the outermost keeps the host's own state.
class HostCall {
public:
    HostCall() noexcept;
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

private:
    CancellationBlocked m_blocked;
};

// A stretch of a host's call that must run to its end, whatever waits it
// holds (a delete, which always completes): the waits inside that would
// let the host's cancellation in keep it out.
class CancellationDeferred {
public:
    CancellationDeferred() noexcept;
    ~CancellationDeferred();
    CancellationDeferred(const CancellationDeferred&) = delete;
    CancellationDeferred& operator=(const CancellationDeferred&) = delete;

private:
    CancellationBlocked m_blocked;
};

// Around a wait without a bound of its own inside a host's call: the host's
// cancellation state for the wait, when this is the thread's outermost call
// into the library and no CancellationDeferred holds it; blocked again
// afterwards. Outside a host's call (the library's own threads, tests
// calling inside) it changes nothing.
class CancellationAllowed {
public:
    CancellationAllowed() noexcept;
    ~CancellationAllowed();
    CancellationAllowed(const CancellationAllowed&) = delete;
    CancellationAllowed& operator=(const CancellationAllowed&) = delete;

private:
    bool m_changed = false;
    int m_before = PTHREAD_CANCEL_DISABLE;
};

} // namespace Platform
