#pragma once

#include "params/PropertyChangeGuard.h"
#include "params/PropertySlotRef.h"

#include <cstdint>

namespace Util {

// One property set by the layout reader and not announced yet: sorting a
// list of these by order and releasing them front to back fires each
// property's change signal once, in declaration order.
//
// User-interface thread only.
struct OrderedPropertyValue {
    PropertyChangeGuard guard;
    std::int64_t order = -1;

    OrderedPropertyValue() = default;
    // The slot reference must be valid.
    explicit OrderedPropertyValue(const PropertySlotRef& slot)
        : guard(*slot.signal)
        , order(slot.order) {}

    bool operator<(const OrderedPropertyValue& other) const { return order < other.order; }
};

} // namespace Util
