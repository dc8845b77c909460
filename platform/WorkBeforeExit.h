#pragma once

#include <chrono>

namespace Platform {

// Work of the library's that runs at a moment of its own on whatever thread
// comes to it - a teardown left to a thread's end (RunLoop::postWork) or to
// the last call out of an instance - and reaches the library's statics. The
// process's exit destroys those statics (its exit handlers, the static
// destructors) while other threads run on, so such work either ends before
// they go or does not begin: the exit waits, up to kExitBound, for the work
// running when it begins, and work that would begin after that is refused
// and dropped, as the exit drops everything else still to do.
//
//     Platform::WorkBeforeExit::expect();    // as the work is left for later
//     ...
//     const Platform::WorkBeforeExit admitted; // as it begins
//     if (!admitted)
//         return; // the process is ending
//
// Exit handlers run in the reverse order of their registration, and a
// static's destructor is registered as it is made: the wait is registered
// as the work is left (expect), after every static it will reach was made,
// and again as it begins. Each registration stays until the exit, so this
// is for work that is seldom left (a delete that could not finish in time),
// not for every call. A library unloaded first runs its registrations then.
//
// A forked child has none of its parent's threads: work running there in
// the parent is nothing the child's exit waits for.
//
// Threads: any.
class WorkBeforeExit {
public:
    // Long enough for a teardown of windows on a loaded machine, short of a
    // host that seems hung at its end.
    static constexpr std::chrono::seconds kExitBound{5};

    // Work is left for later: the exit's wait is registered now.
    static void expect() noexcept;

    // Work begins: admitted unless the exit has begun, and then waited for
    // by it until this object's end.
    WorkBeforeExit() noexcept;
    ~WorkBeforeExit();
    WorkBeforeExit(const WorkBeforeExit&) = delete;
    WorkBeforeExit& operator=(const WorkBeforeExit&) = delete;

    explicit operator bool() const noexcept { return m_admitted; }

private:
    bool m_admitted = false;
};

} // namespace Platform
