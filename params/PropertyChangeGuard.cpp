#include "params/PropertyChangeGuard.h"

#include <utility>

namespace Util {

PropertyChangeGuard::PropertyChangeGuard(Signal<>& signal)
    : m_signal(signal.internals()) {}

PropertyChangeGuard::~PropertyChangeGuard() {
    release();
}

PropertyChangeGuard& PropertyChangeGuard::operator=(PropertyChangeGuard&& other) noexcept {
    if (this != &other) {
        release();
        m_signal = std::move(other.m_signal);
    }
    return *this;
}

void PropertyChangeGuard::release() {
    // Taken out first, so a slot that releases this guard again finds
    // nothing to fire.
    const std::shared_ptr<Signal<>::Internals> signal = std::move(m_signal);
    if (signal)
        signal->emit();
}

} // namespace Util
