#pragma once

#include "kvbase/util/SignalConnection.h"
#include "kvbase/util/SignalInternals.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/noncopyable.h"

#include <cstddef>
#include <memory>

// A typed signal: observers connect slot functions, each bounded by the life
// of a tracked owner (a Trackable, normally the observer itself), and every
// emission calls the live slots in connection order with the arguments as
// declared, so a `const String&` argument reaches every slot as the same
// object. Connecting returns a SignalConnection (Signal<...>::Connection)
// through which the connector can end, block or unblock its slot; most
// callers drop it and let the owner's death end the connection.
//
//     Signal<unsigned int> changed;
//     changed.connectM(&View::valueChanged, *view);  // ends when *view dies
//     changed.emit(3);
//
// Threads: a signal takes no locks and lives on one thread, normally the
// user-interface thread of the object that owns it; connect, emit,
// disconnect and destroy it there only. On that thread everything is
// re-entrant: a slot may emit the signal again, connect or disconnect slots,
// or destroy the signal or its owner, and the running emission ends cleanly.
//
// The work is done by the shared kv_signal_detail::SignalInternals, which an
// emission keeps alive until it ends.
template <typename... Args>
class Signal : noncopyable {
public:
    using Connection = SignalConnection;
    using Internals = kv_signal_detail::SignalInternals<Args...>;
    using Function = typename Internals::Function;

    Signal()
        : m_internals(kv_signal_detail::makeSignalInternals<Args...>()) {}

    // The slot lives as long as `token` (a Trackable's trackableInternals()).
    template <typename F>
    Connection connect(F&& function, const std::shared_ptr<kv_signal_detail::TrackableInternals>& token) {
        return m_internals->connect(std::forward<F>(function), token);
    }

    // Connects a slot tracked by `owner`; a pointer to a member function of
    // the owner is called on the owner.
    template <typename F, typename Owner>
    Connection connectM(F&& function, Owner& owner) {
        return m_internals->connectM(std::forward<F>(function), owner);
    }

    // Emitting this signal emits `target` too, until the target is destroyed.
    Connection connectForwarder(Signal& target) { return m_internals->connectForwarder(*target.m_internals); }
    Connection connectForwarder(const std::shared_ptr<Internals>& target) {
        return m_internals->connectForwarder(*target);
    }

    void emit(Args... args) const { m_internals->emit(static_cast<Args&&>(args)...); }

    const std::shared_ptr<Internals>& internals() const { return m_internals; }

    // Records in the slot list, including dead ones the next emission drops.
    std::size_t slotCount() const { return m_internals->slotCount(); }

private:
    std::shared_ptr<Internals> m_internals;
};
