#include "plugincore/PluginUICodeToken.h"

#include "kvbase/util/CriticalSection.h"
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
    // An orphaned token keeps its instance pointer only so that the code
    // still running knows it was orphaned; it never calls through it.
    PluginCore* instance = m_instance.load(std::memory_order_acquire);
    if (instance && !isOrphaned())
        instance->sendUserInterfaceBegin();
    if (m_userInterfaceLock)
        m_userInterfaceLock->lock();
    m_wrapperCalls.store(0, std::memory_order_relaxed);
    m_inside.store(true, std::memory_order_release);
}

void PluginUICodeToken::leaveHook() {
    m_inside.store(false, std::memory_order_release);
    if (m_userInterfaceLock)
        m_userInterfaceLock->unlock();
    PluginCore* instance = m_instance.load(std::memory_order_acquire);
    if (instance && !isOrphaned())
        instance->sendUserInterfaceEnd();
}
