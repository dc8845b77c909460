#pragma once

#include "kvbase/util/Signal.h"

#include <memory>

namespace Util {

// Fires a property's change signal once, when released or destroyed,
// whichever comes first. It shares the signal's slot list, so a guard that
// outlives the property holder fires into the slots still alive (normally
// none, as they are tracked by the window that owned the holder) instead of
// into freed memory.
//
// User-interface thread only, like the signal. Move-only: a moved-from
// guard fires nothing. A slot that throws from a guard's destructor ends the
// program; where a slot may throw, call release() instead.
class PropertyChangeGuard {
public:
    PropertyChangeGuard() = default;
    explicit PropertyChangeGuard(Signal<>& signal);
    ~PropertyChangeGuard();

    PropertyChangeGuard(PropertyChangeGuard&& other) noexcept = default;
    PropertyChangeGuard& operator=(PropertyChangeGuard&& other) noexcept;
    PropertyChangeGuard(const PropertyChangeGuard&) = delete;
    PropertyChangeGuard& operator=(const PropertyChangeGuard&) = delete;

    // Fires now when not fired yet.
    void release();

private:
    std::shared_ptr<Signal<>::Internals> m_signal;
};

} // namespace Util
