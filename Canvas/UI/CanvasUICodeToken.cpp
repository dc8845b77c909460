/*
 * Counts open brackets in one atomic counter and runs the virtual hooks when it moves between 0
 * and 1.
 */
#include "Canvas/UI/CanvasUICodeToken.h"

#include "kvbase/util/Atomic.h"

namespace UI {

CanvasUICodeToken::~CanvasUICodeToken() = default;

Atomic::CriticalSection* CanvasUICodeToken::lock() {
    return nullptr;
}

void CanvasUICodeToken::enter() {
    // The count rises before the hook runs, so an enter() from inside enterHook() gets 2 and does
    // not start the hook again.
    if (Atomic::increment(&m_nesting) != 1)
        return;
    try {
        enterHook();
    } catch (...) {
        // The bracket did not open, so no leave() will come for it.
        Atomic::decrement(&m_nesting);
        throw;
    }
}

void CanvasUICodeToken::leave() {
    if (Atomic::decrement(&m_nesting) == 0)
        leaveHook();
}

std::int32_t CanvasUICodeToken::nestingCount() const noexcept {
    return Atomic::load(&m_nesting);
}

void CanvasUICodeToken::enterHook() {}

void CanvasUICodeToken::leaveHook() {}

} // namespace UI
