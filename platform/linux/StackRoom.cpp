#include "platform/StackRoom.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include <pthread.h>
#include <signal.h>

namespace Platform {

namespace {

// The calling thread's stack as the system describes it, read once per
// thread: lowest and highest usable addresses, both 0 when unknown.
struct StackBounds {
    std::uintptr_t lowest = 0;
    std::uintptr_t highest = 0;
};

StackBounds readBounds() noexcept {
    StackBounds bounds;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return bounds;
    void* lowest = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0 && lowest) {
        bounds.lowest = reinterpret_cast<std::uintptr_t>(lowest);
        bounds.highest = bounds.lowest + size;
    }
    pthread_attr_destroy(&attributes);
    return bounds;
}

// Reading them costs a look at the process's mappings on the main thread.
thread_local bool t_boundsRead = false;
thread_local StackBounds t_bounds;
// The room that the work running on this thread was given: work inside it
// that asks no more runs where it is, as a thread that it waited for would
// find the locks that the work holds taken. Each module that carries this
// file (the desktop module has its own copy) keeps its own; work of one
// inside work of the other finds the room itself, since a thread started
// for work has twice what was asked.
thread_local std::size_t t_given = 0;

class GivenRoom {
public:
    explicit GivenRoom(std::size_t room) noexcept
        : m_before(t_given) {
        t_given = std::max(m_before, room);
    }
    ~GivenRoom() { t_given = m_before; }
    GivenRoom(const GivenRoom&) = delete;
    GivenRoom& operator=(const GivenRoom&) = delete;

private:
    std::size_t m_before;
};

struct Errand {
    std::size_t room = 0;
    const std::function<void()>* work = nullptr;
    std::exception_ptr thrown;
};

void* runErrand(void* argument) noexcept {
    auto* errand = static_cast<Errand*>(argument);
    try {
        const GivenRoom given(errand->room);
        (*errand->work)();
    } catch (...) {
        errand->thrown = std::current_exception();
    }
    return nullptr;
}

} // namespace

std::size_t stackRoomLeft() noexcept {
    if (!t_boundsRead) {
        t_bounds = readBounds();
        t_boundsRead = true;
    }
    // The frame's own address, not a local's: a sanitizer may keep locals
    // on a stack of its own. Outside the thread's stack (a host's fiber on
    // a stack of its own making) nothing is known.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here <= t_bounds.lowest || here > t_bounds.highest)
        return 0;
    return here - t_bounds.lowest;
}

bool runWithStackRoom(std::size_t room, const std::function<void()>& work) {
    if (room <= t_given || stackRoomLeft() >= room) {
        const GivenRoom given(room);
        work();
        return true;
    }
    Errand errand;
    errand.room = room;
    errand.work = &work;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    // The thread takes no signal of the host's: it inherits a mask that
    // blocks them all.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool started = pthread_attr_setstacksize(&attributes, 2 * room) == 0 &&
                         pthread_create(&thread, &attributes, runErrand, &errand) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    if (!started)
        return false;
    pthread_join(thread, nullptr);
    if (errand.thrown)
        std::rethrow_exception(errand.thrown);
    return true;
}

} // namespace Platform
