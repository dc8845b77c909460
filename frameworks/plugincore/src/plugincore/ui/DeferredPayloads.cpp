/*
 * Parks payloads in a map under tickets: keep moves one in, and take moves it out and erases its
 * entry, so a ticket yields its payload only once.
 */
#include "plugincore/ui/DeferredPayloads.h"

#include <atomic>

namespace UI {

namespace {

// Counting up before returning makes the first ticket 1, which leaves 0 free.
std::uintptr_t nextDeferredTicket() {
    static std::atomic<std::uintptr_t> counter{0};
    return ++counter;
}

void freeFlagByte(void* byte) {
    delete static_cast<std::uint8_t*>(byte);
}

// The empty payload still needs a deleter, because a unique_ptr with a function-pointer deleter
// cannot be default-constructed.
void freeNothing(void*) {}

} // namespace

std::uintptr_t DeferredPayloads::keep(Payload payload) {
    const std::uintptr_t ticket = nextDeferredTicket();
    m_payloads.emplace(ticket, std::move(payload));
    return ticket;
}

DeferredPayloads::Payload DeferredPayloads::take(std::uintptr_t ticket) {
    const auto found = m_payloads.find(ticket);
    if (found == m_payloads.end())
        return Payload(nullptr, &freeNothing);
    Payload payload = std::move(found->second);
    m_payloads.erase(found);
    return payload;
}

DeferredPayloads::Payload DeferredPayloads::flagByte(bool flag) {
    return Payload(new std::uint8_t(flag ? 1 : 0), &freeFlagByte);
}

} // namespace UI
