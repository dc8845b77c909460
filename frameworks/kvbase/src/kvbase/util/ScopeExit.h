#pragma once

#include <type_traits>
#include <utility>

namespace Util {

// Runs a callable when the scope it lives in ends, by return or by an
// exception, unless release() was called first: the one way in this code to
// put back a flag, unlock, retire or clean up on every path out of a
// function.
//
//     lock.lock();
//     Util::ScopeExit unlock([&] { lock.unlock(); });
//     ...
//     auto retire = Util::ScopeExit([&] { element.retire(command); });
//     if (keep)
//         retire.release(); // the command lives on
//
// The callable runs from a destructor, so it must not throw. Neither copied
// nor moved: a guard belongs to the scope that made it. Allocates nothing,
// so it serves on the audio thread too.
template <typename Callable>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Callable callable) noexcept(std::is_nothrow_move_constructible_v<Callable>)
        : m_callable(std::move(callable)) {}
    ~ScopeExit() {
        if (m_armed)
            m_callable();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ScopeExit(ScopeExit&&) = delete;
    ScopeExit& operator=(ScopeExit&&) = delete;

    // The callable will not run.
    void release() noexcept { m_armed = false; }

private:
    Callable m_callable;
    bool m_armed = true;
};

} // namespace Util
