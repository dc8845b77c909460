#pragma once

#include <thread>

namespace Util {

// The user-interface thread of one toolkit object: the thread that made it.
// Canvases, frames, windows and host windows take no lock; each belongs to
// the thread it was made on, and their public operations call
// requireUiThread first, so that a call from any other thread fails where it
// is made instead of racing the owner thread:
//
//     class Frame {
//         ...
//         [[no_unique_address]] Util::UiThreadCheck m_uiThread;
//     };
//     void Frame::paint(bool fromSystem) {
//         m_uiThread.requireUiThread("UI::Frame::paint");
//         ...
//
// A call from another thread throws std::logic_error ("UI::Frame::paint
// called on a thread other than its user-interface thread"), as the run
// loop does for a call off its own thread: the caller's fault, reported at
// the call. Builds with NDEBUG (Release) check nothing, and the object is
// empty (hold it [[no_unique_address]]); every other build, the tests'
// included, checks.
//
// An object made on a helper thread belongs to that helper: toolkit objects
// are made on the thread that will use them.
//
// Destructors are the one exception: a host may delete an instance, and with
// it the editor's canvas, frames and windows, on another thread once the
// thread that made them has ended. A destructor holds a Teardown while it
// takes its object apart; on its thread every check passes until it goes,
// whatever the teardown reaches (a frame forgetting a window, a slot of a
// destroyed signal).
//
// Threads: records the thread that constructs it; requireUiThread and
// isUiThread from any thread (the recorded thread never changes; a copy
// keeps the original's). A Teardown covers the thread that makes it.
class UiThreadCheck {
public:
#ifndef NDEBUG
    // Held by a destructor (on its stack) for the time it runs.
    class Teardown {
    public:
        Teardown() noexcept;
        ~Teardown();
        Teardown(const Teardown&) = delete;
        Teardown& operator=(const Teardown&) = delete;
    };

    UiThreadCheck() noexcept : m_thread(std::this_thread::get_id()) {}

    // Throws std::logic_error naming the operation off the recorded thread,
    // unless the calling thread is inside a Teardown.
    void requireUiThread(const char* operation) const {
        if (!isUiThread() && !tearingDown())
            fail(operation);
    }
    bool isUiThread() const noexcept { return std::this_thread::get_id() == m_thread; }

private:
    static bool tearingDown() noexcept;
    [[noreturn]] static void fail(const char* operation);

    std::thread::id m_thread;
#else
    struct Teardown {};

    void requireUiThread(const char*) const noexcept {}
    bool isUiThread() const noexcept { return true; }
#endif
};

} // namespace Util
