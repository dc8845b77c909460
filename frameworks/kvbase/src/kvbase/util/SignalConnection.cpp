#include "kvbase/util/SignalConnection.h"

#include <utility>

SignalConnection::SignalConnection(std::weak_ptr<kv_signal_detail::SignalInternalsInterface> internals,
                                   std::uint64_t id)
    : m_internals(std::move(internals))
    , m_id(id) {}

SignalConnection::SignalConnection(SignalConnection&& other) noexcept
    : m_internals(std::move(other.m_internals))
    , m_id(other.m_id) {
    other.m_internals.reset();
}

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept {
    moveAssign(other);
    return *this;
}

void SignalConnection::moveAssign(SignalConnection& other) noexcept {
    if (&other == this)
        return;
    m_internals = std::move(other.m_internals);
    other.m_internals.reset();
    m_id = other.m_id;
}

void SignalConnection::disconnect() {
    const std::shared_ptr<kv_signal_detail::SignalInternalsInterface> internals = m_internals.lock();
    if (!internals)
        return;
    kv_signal_detail::SlotRecordBase* record = internals->findSlot(m_id);
    if (!record)
        return;
    // Only the token reference goes: the slot function may be running right
    // now (a slot disconnecting itself), so the record keeps it until the
    // next emission drops the record.
    record->tracked.reset();
    m_internals.reset();
}

void SignalConnection::setBlocked(bool blocked) {
    const std::shared_ptr<kv_signal_detail::SignalInternalsInterface> internals = m_internals.lock();
    if (!internals)
        return;
    if (kv_signal_detail::SlotRecordBase* record = internals->findSlot(m_id))
        record->blocked = blocked;
}
