#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace UI {

// The payloads of the editor's deferred messages. A message travels through
// the run loop with a ticket in place of its payload; the payload stays here,
// with the deleter that frees it, until the message arrives and takes it
// back. A message that never arrives (its window went first, or the queue
// refused it) cannot leak: whatever is left is freed with the store.
// Tickets are never reused in the process, so a message that outlives its
// window never meets another window's payload.
//
// User-interface thread only.
class DeferredPayloads {
public:
    using Deleter = void (*)(void*);
    using Payload = std::unique_ptr<void, Deleter>;

    DeferredPayloads() = default;
    DeferredPayloads(const DeferredPayloads&) = delete;
    DeferredPayloads& operator=(const DeferredPayloads&) = delete;

    // Keeps the payload; answers its ticket (never 0).
    std::uintptr_t keep(Payload payload);
    // Hands the payload of a ticket back to its caller; an empty payload for
    // a ticket this store does not hold.
    Payload take(std::uintptr_t ticket);
    // Frees the payload of a message that could not be posted.
    void discard(std::uintptr_t ticket) { take(ticket); }
    std::size_t pending() const { return m_payloads.size(); }

    // A one-byte payload holding a flag.
    static Payload flagByte(bool flag);

private:
    std::map<std::uintptr_t, Payload> m_payloads;
};

} // namespace UI
