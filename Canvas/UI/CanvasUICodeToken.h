#pragma once

#include <cstdint>

namespace Atomic {
class CriticalSection;
}

namespace UI {

// The permission toolkit code asks for before it runs: the embedding
// application (the plug-in) decides which lock must be held around
// user-interface code and what happens when such code starts and stops.
// Every entry from outside into the toolkit (window messages, timer ticks,
// editor operations) runs inside a bracket on the token: the lock first
// (LockBracket), then enter(); leave(), then the lock is released. Brackets
// nest; only the outermost one runs the hooks.
//
// Threads: enter() and leave() may be called from any thread (the count is
// atomic); the hooks run on the thread that opens the first or closes the
// last bracket. The base class has no lock and does nothing on enter and
// leave, so toolkit code under it runs unguarded.
class CanvasUICodeToken {
public:
    CanvasUICodeToken() = default;
    CanvasUICodeToken(const CanvasUICodeToken&) = delete;
    CanvasUICodeToken& operator=(const CanvasUICodeToken&) = delete;
    virtual ~CanvasUICodeToken();

    // The re-entrant lock to hold around user-interface code, or null.
    virtual Atomic::CriticalSection* lock();

    void enter();
    void leave();

    // Brackets open at this moment.
    std::int32_t nestingCount() const noexcept;

protected:
    // Runs when the nesting count goes from 0 to 1.
    virtual void enterHook();
    // Runs when the nesting count goes from 1 to 0.
    virtual void leaveHook();

private:
    std::int32_t m_nesting = 0;
};

} // namespace UI
