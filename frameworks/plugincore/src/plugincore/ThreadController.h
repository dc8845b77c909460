#pragma once

#include "kvbase/util/String.h"

#include <memory>

namespace Atomic {
class CriticalSection;
}

// The pair of named, re-entrant locks of one plug-in instance that serialise
// the two execution contexts of the host callback: the processing lock
// (context 0, the host's audio thread) and the user-interface lock (context
// 1, the host's user-interface thread). The host callback takes one of them
// around each selector; the instance's own code takes them for work that
// must not overlap processing or user-interface activity. Code that holds
// both always takes the processing lock first (a change of sample rate or
// channel configuration does); the other order could deadlock with it.
//
// Threads: any thread may take either lock, several times over (each taking
// matched by a release). The controller itself is created and destroyed with
// its instance, while no other thread uses it.
class ThreadController {
public:
    // Locks named "<name> Processing CritSec" and "<name> UI CritSec".
    explicit ThreadController(const String& name);
    ThreadController(const ThreadController&) = delete;
    ThreadController& operator=(const ThreadController&) = delete;
    // A lock shared elsewhere lives on with its last holder.
    virtual ~ThreadController();

    // The user-interface lock for context 1, the processing lock for 0 and
    // every other value.
    Atomic::CriticalSection& get(int context) const;

    const std::shared_ptr<Atomic::CriticalSection>& processingLock() const { return m_processingLock; }
    const std::shared_ptr<Atomic::CriticalSection>& userInterfaceLock() const { return m_userInterfaceLock; }
    const String& name() const { return m_name; }

private:
    // Destroyed in reverse: the user-interface lock first, the name last.
    String m_name;
    std::shared_ptr<Atomic::CriticalSection> m_processingLock;
    std::shared_ptr<Atomic::CriticalSection> m_userInterfaceLock;
};
