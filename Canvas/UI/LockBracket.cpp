#include "Canvas/UI/LockBracket.h"

#include "Canvas/UI/CanvasUICodeToken.h"
#include "kvbase/util/CriticalSection.h"

#include <utility>

namespace UI {

LockBracket::LockBracket(std::shared_ptr<CanvasUICodeToken> token, Wait wait)
    : m_token(std::move(token)) {
    Atomic::CriticalSection* lock = m_token ? m_token->lock() : nullptr;
    if (lock) {
        if (wait == Wait::TryOnce) {
            if (!lock->tryLock())
                return;
        } else {
            lock->lock();
        }
        m_lock = lock;
    }
    if (m_token) {
        try {
            m_token->enter();
        } catch (...) {
            if (m_lock)
                m_lock->unlock();
            throw;
        }
    }
    m_entered = true;
}

LockBracket::~LockBracket() {
    if (!m_entered)
        return;
    if (m_token) {
        try {
            m_token->leave();
        } catch (...) {
            // A destructor cannot report it; the lock must still be released.
        }
    }
    if (m_lock)
        m_lock->unlock();
}

} // namespace UI
