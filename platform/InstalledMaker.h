#pragma once

#include <mutex>
#include <utility>

namespace Platform {

// A service's maker, installed at run time (the desktop module installs its
// own when it loads) and read from any thread. Readers get a copy taken
// under the lock, so a maker is never run while it is being replaced.
template <class Maker>
class InstalledMaker {
public:
    void set(Maker maker) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_maker = std::move(maker);
    }

    Maker get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_maker;
    }

private:
    mutable std::mutex m_mutex;
    Maker m_maker;
};

} // namespace Platform
