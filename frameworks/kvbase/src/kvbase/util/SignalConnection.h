#pragma once

#include "kvbase/util/SignalInternalsInterface.h"

#include <cstdint>
#include <memory>

// The handle of one signal connection (Signal<...>::Connection; one type for
// signals of every argument list). It keeps neither the signal nor the slot's
// owner alive: while the signal exists it reaches the slot record by id, so
// the connector can end, block or unblock its slot later; once the signal is
// gone every operation does nothing.
//
// Same thread rule as the signal it came from: use it on the signal's thread.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(std::weak_ptr<kv_signal_detail::SignalInternalsInterface> internals, std::uint64_t id);

    SignalConnection(const SignalConnection&) = default;
    SignalConnection& operator=(const SignalConnection&) = default;
    SignalConnection(SignalConnection&& other) noexcept;
    SignalConnection& operator=(SignalConnection&& other) noexcept;

    // Takes the other handle's signal reference and id and leaves the other
    // empty; disconnects nothing.
    void moveAssign(SignalConnection& other) noexcept;

    // Ends the connection: the slot is never called again, and the next
    // emission drops its record. Afterwards the handle is empty, so a second
    // call does nothing. When the signal is gone or holds no slot with this id
    // nothing happens.
    void disconnect();

    // A blocked slot stays connected but emissions skip it.
    void block() { setBlocked(true); }
    void unblock() { setBlocked(false); }

    std::uint64_t id() const { return m_id; }

private:
    void setBlocked(bool blocked);

    std::weak_ptr<kv_signal_detail::SignalInternalsInterface> m_internals;
    std::uint64_t m_id = 0;
};
