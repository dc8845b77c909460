/*
 * Makes one instance's two locks in the constructor and never replaces them, so get can
 * dereference either without a null check for the controller's whole life.
 */
#include "plugincore/ThreadController.h"

#include "kvbase/util/CriticalSection.h"

ThreadController::ThreadController(const String& name)
    : m_name(name)
    , m_processingLock(std::make_shared<Atomic::CriticalSection>(String("%1 Processing CritSec").arg(name)))
    , m_userInterfaceLock(std::make_shared<Atomic::CriticalSection>(String("%1 UI CritSec").arg(name))) {}

ThreadController::~ThreadController() = default;

Atomic::CriticalSection& ThreadController::get(int context) const {
    return context == 1 ? *m_userInterfaceLock : *m_processingLock;
}
