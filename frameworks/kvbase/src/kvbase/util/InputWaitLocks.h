#pragma once

namespace Atomic {

class CriticalSection;

// The locks a thread lets go of while it waits for input inside a modal
// loop (a text entry, a message box), as an event loop does between its
// events: user-interface code holds the instance's user-interface lock, and
// without this a host's other threads (an autosave, a parameter change)
// would wait on a person typing. Code that holds such a lock around code
// that may run a modal loop registers it for that scope; the modal loop
// releases every registered lock this thread holds around its wait and
// takes each back, as often as it was held, before it runs anything else.
//
// Threads: every registration and release is the calling thread's own.
class InputWaitLocks {
public:
    // `section` is held by this thread for the scope (taken before, released
    // after).
    class Registration {
    public:
        explicit Registration(CriticalSection& section) noexcept;
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        CriticalSection& m_section;
    };

    // For hooks that cannot hold a scope: add and remove in pairs, the last
    // added first removed.
    static void add(CriticalSection& section) noexcept;
    static void remove(CriticalSection& section) noexcept;

    // Around the wait itself.
    class Release {
    public:
        Release() noexcept;
        ~Release();
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;

    private:
        static constexpr int kMaxLocks = 8;
        CriticalSection* m_sections[kMaxLocks] = {};
        int m_depths[kMaxLocks] = {};
        int m_count = 0;
    };
};

} // namespace Atomic
