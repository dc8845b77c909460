/*
 * Pairs enter() with leave() on a shared token; if enter() throws, the object was never
 * constructed and leave() does not run.
 */
#include "Canvas/UI/ScopedOwnerUse.h"

#include "Canvas/UI/CanvasUICodeToken.h"

#include <utility>

namespace UI {

ScopedOwnerUse::ScopedOwnerUse(std::shared_ptr<CanvasUICodeToken> token)
    : m_token(std::move(token)) {
    if (m_token)
        m_token->enter();
}

ScopedOwnerUse::~ScopedOwnerUse() {
    if (!m_token)
        return;
    try {
        m_token->leave();
    } catch (...) {
        // A destructor cannot report it.
    }
}

} // namespace UI
