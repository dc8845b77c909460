#pragma once

#include <memory>

namespace UI {

class CanvasUICodeToken;

// One open bracket on a token for the life of the scope: enter() at
// construction, leave() at destruction, with a reference that keeps the token
// alive in between even if its owner drops it. A null token does nothing.
// Takes no lock (LockBracket does that).
//
// Used on one thread, the one that opened it.
class ScopedOwnerUse {
public:
    explicit ScopedOwnerUse(std::shared_ptr<CanvasUICodeToken> token);
    ~ScopedOwnerUse();
    ScopedOwnerUse(const ScopedOwnerUse&) = delete;
    ScopedOwnerUse& operator=(const ScopedOwnerUse&) = delete;

private:
    std::shared_ptr<CanvasUICodeToken> m_token;
};

} // namespace UI
