#pragma once

#include "kvbase/util/Trackable.h"

#include <cstdint>
#include <memory>

namespace kv_signal_detail {

// The part of a slot record that does not depend on the signal's arguments:
// what a SignalConnection reaches through findSlot.
struct SlotRecordBase {
    SlotRecordBase(std::uint64_t connectionId, std::weak_ptr<TrackableInternals> trackedToken)
        : id(connectionId)
        , tracked(std::move(trackedToken)) {}

    std::uint64_t id;
    // Emptied by SignalConnection::disconnect; an expired or empty reference
    // means the slot is never called again and the next emission drops it.
    std::weak_ptr<TrackableInternals> tracked;
    bool blocked = false;
};

// The abstract base of every signal's shared internals, whatever its
// arguments, so that one connection type serves all signals.
class SignalInternalsInterface {
public:
    virtual ~SignalInternalsInterface() = default;

    // The slot record with that connection id, or null.
    virtual SlotRecordBase* findSlot(std::uint64_t id) = 0;
    virtual const SlotRecordBase* findSlot(std::uint64_t id) const = 0;
};

} // namespace kv_signal_detail
