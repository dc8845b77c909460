#pragma once

#include <new>
#include <utility>

namespace Platform {

// An object made in place at its first use and never destroyed: for the
// statics that threads read until the process is gone. A process's exit
// destroys statics while threads still run (the audio link's of instances a
// host never deleted, the host's own audio thread), and the host's own exit
// work may run after that. Its storage is static, so the first use makes no
// heap call, and it holds nothing that a leak check would miss.
template <typename T>
class NeverDestroyed {
public:
    template <typename... Arguments>
    explicit NeverDestroyed(Arguments&&... arguments) {
        new (m_storage) T(std::forward<Arguments>(arguments)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace Platform
