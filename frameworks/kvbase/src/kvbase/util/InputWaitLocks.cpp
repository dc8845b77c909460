#include "kvbase/util/InputWaitLocks.h"

#include "kvbase/util/CriticalSection.h"

namespace Atomic {

namespace {

// Fixed room: registrations nest as deep as user-interface code calls into
// itself, which is shallow; deeper ones are not released (they are only
// waited for, as before).
constexpr int kMaxRegistered = 32;

struct Registered {
    CriticalSection* sections[kMaxRegistered] = {};
    int count = 0;
};

Registered& registered() {
    thread_local Registered state;
    return state;
}

} // namespace

InputWaitLocks::Registration::Registration(CriticalSection& section) noexcept
    : m_section(section) {
    add(section);
}

InputWaitLocks::Registration::~Registration() {
    remove(m_section);
}

void InputWaitLocks::add(CriticalSection& section) noexcept {
    Registered& state = registered();
    if (state.count < kMaxRegistered)
        state.sections[state.count] = &section;
    ++state.count;
}

void InputWaitLocks::remove(CriticalSection&) noexcept {
    Registered& state = registered();
    if (state.count > 0)
        --state.count;
}

InputWaitLocks::Release::Release() noexcept {
    const Registered& state = registered();
    const int count = state.count < kMaxRegistered ? state.count : kMaxRegistered;
    // Innermost first; a lock registered twice is released once, fully.
    for (int i = count - 1; i >= 0 && m_count < kMaxLocks; --i) {
        const int depth = state.sections[i]->releaseFully();
        if (depth == 0)
            continue;
        m_sections[m_count] = state.sections[i];
        m_depths[m_count] = depth;
        ++m_count;
    }
}

InputWaitLocks::Release::~Release() {
    // Taken back in the order they were first taken.
    for (int i = m_count - 1; i >= 0; --i)
        m_sections[i]->retake(m_depths[i]);
}

} // namespace Atomic
