#pragma once

#include "Canvas/UI/CanvasUICodeToken.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace Atomic {
class CriticalSection;
}
class PluginCore;

// The plug-in instance's user-interface code token. Work that does not come
// through the host callback (timer ticks, window messages, editor opening)
// runs inside it: the outermost entry tells the wrapper that user-interface
// code starts (callback 5), holds the instance's user-interface lock (which
// a modal loop of that code lets go of while it waits for input, so that a
// host's other threads get in: Atomic::InputWaitLocks), and the
// outermost leave releases the lock and tells the wrapper it ended
// (callback 4). The instance, the context, the canvas and the timer share it,
// so it may outlive the instance: the instance detaches it when it goes, and
// from then on no hook calls into the instance.
//
// Threads: entered and left on the user-interface thread (or any thread
// that brackets user-interface code); detach() comes from the instance's
// destructor, which the wrapper never runs while another call is inside the
// instance. The instance pointer and flags are atomics because the wrapper
// hooks read them from whichever thread calls into the wrapper, and the host
// callback asks modalDepthOfCodeOnThisThread from the thread it hands a
// delete to.
class PluginUICodeToken : public UI::CanvasUICodeToken {
public:
    PluginUICodeToken(std::shared_ptr<Atomic::CriticalSection> userInterfaceLock, PluginCore* instance);
    ~PluginUICodeToken() override;

    Atomic::CriticalSection* lock() override;

    // The instance is going: while user-interface code runs under the token
    // it is only marked orphaned (the code's final leave must not reach the
    // instance), otherwise the instance pointer is cleared.
    void detach() noexcept;

    PluginCore* instance() const noexcept { return m_instance.load(std::memory_order_acquire); }
    bool isOrphaned() const noexcept { return m_orphaned.load(std::memory_order_acquire); }
    bool isInsideUserInterfaceCode() const noexcept { return m_insideCount.load(std::memory_order_acquire) > 0; }
    std::int32_t wrapperCallCount() const noexcept { return m_wrapperCalls.load(std::memory_order_relaxed); }

    // Around every call into the wrapper while user-interface code runs.
    void wrapperCallBegins() noexcept;
    void wrapperCallEnds() noexcept;

    // While user-interface code runs under the token on the calling thread:
    // how many modal loops that thread was running when the code began. The
    // loops deeper than that are the code's own (its text entry, message
    // boxes). Empty when no such code runs on this thread.
    std::optional<int> modalDepthOfCodeOnThisThread() const noexcept;

protected:
    void enterHook() override;
    void leaveHook() override;

private:
    std::shared_ptr<Atomic::CriticalSection> m_userInterfaceLock;
    std::atomic<PluginCore*> m_instance;
    std::atomic<bool> m_orphaned{false};
    std::atomic<std::int32_t> m_wrapperCalls{0};
    // Entries whose leave has not yet told the wrapper of its end: more
    // than one when the host's loop inside an "end" call-out enters again.
    std::atomic<int> m_insideCount{0};
    // Written by the outermost entry, on its thread.
    std::atomic<std::thread::id> m_enteredOn{};
    std::atomic<int> m_modalDepthAtEntry{0};
};
