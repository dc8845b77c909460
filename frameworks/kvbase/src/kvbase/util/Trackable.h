#pragma once

#include <atomic>
#include <memory>

namespace kv_signal_detail {

// The lifetime token of a Trackable. Slots keep weak references to it, so the
// moment its object goes every connection made for that object is over. An
// emission holds the token while it calls one of the object's slots, so the
// token may outlive the object by that call: `ended` says the object went.
struct TrackableInternals {
    std::atomic<bool> ended{false};
};

} // namespace kv_signal_detail

// Base of an object whose lifetime bounds signal connections: every slot
// connected with the object as its tracked owner is never called again once
// the object is destroyed, with no explicit disconnection.
//
// Threads: the token's reference counts are the atomic counts of shared_ptr,
// so the object may be destroyed on another thread than the one that emits
// without corrupting them; but a slot of the object may still be running on
// the emitting thread at that moment (an emission holds the token while it
// calls the slot). Objects that need more must arrange it themselves.
class Trackable {
public:
    // The lifetime token: what Signal::connect takes to bound a connection.
    // A holder may also make one of its own with makeInternals, to end a
    // group of connections at once by dropping it.
    using Token = std::shared_ptr<kv_signal_detail::TrackableInternals>;

    Trackable()
        : m_internals(makeInternals()) {}

    // A copy is another object: it gets its own token and none of the
    // original's connections.
    Trackable(const Trackable&)
        : m_internals(makeInternals()) {}
    Trackable& operator=(const Trackable&) { return *this; }

    ~Trackable() {
        if (m_internals)
            m_internals->ended.store(true, std::memory_order_release);
    }

    static Token makeInternals();

    // The token to pass to Signal::connect.
    const Token& trackableInternals() const { return m_internals; }

private:
    Token m_internals;
};
