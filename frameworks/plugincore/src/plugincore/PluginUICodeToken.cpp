#include "plugincore/PluginUICodeToken.h"

#include "Canvas/UI/Native/windows/ModalLoop.h"
#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/InputWaitLocks.h"
#include "plugincore/PluginCore.h"

PluginUICodeToken::PluginUICodeToken(std::shared_ptr<Atomic::CriticalSection> userInterfaceLock,
                                     PluginCore* instance)
    : m_userInterfaceLock(std::move(userInterfaceLock))
    , m_instance(instance) {}

PluginUICodeToken::~PluginUICodeToken() = default;

Atomic::CriticalSection* PluginUICodeToken::lock() {
    return m_userInterfaceLock.get();
}

void PluginUICodeToken::detach() noexcept {
    if (nestingCount() > 0)
        m_orphaned.store(true, std::memory_order_release);
    else
        m_instance.store(nullptr, std::memory_order_release);
}

void PluginUICodeToken::wrapperCallBegins() noexcept {
    m_wrapperCalls.fetch_add(1, std::memory_order_relaxed);
}

void PluginUICodeToken::wrapperCallEnds() noexcept {
    m_wrapperCalls.fetch_sub(1, std::memory_order_relaxed);
}

void PluginUICodeToken::enterHook() {
    // Marked as on this thread before the wrapper hears of it: a delete the
    // host makes inside that call-out, or from a loop it runs there, must
    // wait until this code has returned. A loop the host runs inside the
    // "end" call-out may enter again (a timer's tick): the mark is counted,
    // so that the inner leave does not clear it under the outer call-out.
    if (m_insideCount.fetch_add(1, std::memory_order_acq_rel) == 0) {
        m_wrapperCalls.store(0, std::memory_order_relaxed);
        m_modalDepthAtEntry.store(UI::Native::ModalLoop::depth(), std::memory_order_relaxed);
        m_enteredOn.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    // Told before the lock is taken (LockBracket takes it after this too):
    // inside the call-out the host may make calls that take the processing
    // lock first, while another of its threads holds that and waits for
    // this one.
    // An orphaned token keeps its instance pointer only so that the code
    // still running knows it was orphaned; it never calls through it.
    PluginCore* instance = m_instance.load(std::memory_order_acquire);
    if (instance && !isOrphaned())
        instance->sendUserInterfaceBegin();
    if (m_userInterfaceLock) {
        m_userInterfaceLock->lock();
        Atomic::InputWaitLocks::add(*m_userInterfaceLock);
    }
}

std::optional<int> PluginUICodeToken::modalDepthOfCodeOnThisThread() const noexcept {
    if (m_insideCount.load(std::memory_order_acquire) == 0 ||
        m_enteredOn.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return std::nullopt;
    return m_modalDepthAtEntry.load(std::memory_order_relaxed);
}

void PluginUICodeToken::leaveHook() {
    if (m_userInterfaceLock) {
        Atomic::InputWaitLocks::remove(*m_userInterfaceLock);
        m_userInterfaceLock->unlock();
    }
    // The lock is let go of first (LockBracket lets go of its hold before
    // this), and the code still counts as on this thread until the wrapper
    // has heard of its end.
    PluginCore* instance = m_instance.load(std::memory_order_acquire);
    if (instance && !isOrphaned())
        instance->sendUserInterfaceEnd();
    if (m_insideCount.load(std::memory_order_relaxed) == 1)
        m_enteredOn.store(std::thread::id(), std::memory_order_relaxed);
    m_insideCount.fetch_sub(1, std::memory_order_acq_rel);
}
