#pragma once

#include <memory>

namespace Atomic {
class CriticalSection;
}

namespace UI {

class CanvasUICodeToken;

// The bracket around every entry into toolkit code: the token's enter(),
// then the owner token's lock (when it has one); at the end the lock is
// released, then leave(). The outermost entry's and leave's hooks run
// outside the bracket's hold on the lock, as they may call out of the
// toolkit (a token whose code needs the lock takes it in its hook). The
// bracket keeps the token, and with it the lock the token hands out, alive
// until the lock is released. With TryOnce a lock held by another thread
// when the bracket opens makes it fail: entered() is false, the token is
// not entered, and the caller skips its work (a timer tick that waits for
// no one). A null token lets every bracket in without locking.
//
// Used on one thread, the one that opened it.
class LockBracket {
public:
    enum class Wait { Block, TryOnce };

    LockBracket(std::shared_ptr<CanvasUICodeToken> token, Wait wait);
    ~LockBracket();
    LockBracket(const LockBracket&) = delete;
    LockBracket& operator=(const LockBracket&) = delete;

    bool entered() const noexcept { return m_entered; }

private:
    std::shared_ptr<CanvasUICodeToken> m_token;
    Atomic::CriticalSection* m_lock = nullptr;
    bool m_entered = false;
};

} // namespace UI
