#include "Canvas/UI/LockBracket.h"

#include "Canvas/UI/CanvasUICodeToken.h"
#include "kvbase/util/CriticalSection.h"

#include <utility>

namespace UI {

LockBracket::LockBracket(std::shared_ptr<CanvasUICodeToken> token, Wait wait)
    : m_token(std::move(token)) {
    Atomic::CriticalSection* lock = m_token ? m_token->lock() : nullptr;
    // The outermost entry's hook may call out of the toolkit (the plug-in
    // tells its host that user-interface code begins), and whoever it calls
    // may take the owner's locks in another order: the hook runs before the
    // lock is held here, and takes it itself.
    if (lock && wait == Wait::TryOnce) {
        if (!lock->tryLock())
            return;
        lock->unlock();
    }
    if (m_token)
        m_token->enter();
    if (lock) {
        lock->lock();
        m_lock = lock;
    }
    m_entered = true;
}

LockBracket::~LockBracket() {
    if (!m_entered)
        return;
    // Let go of before the last leave, whose hook may call out.
    if (m_lock)
        m_lock->unlock();
    if (m_token) {
        try {
            m_token->leave();
        } catch (...) {
            // A destructor cannot report it.
        }
    }
}

} // namespace UI
