#pragma once

#include "kvbase/util/Signal.h"

#include <cstdint>

namespace Util {

// What deserialising one property gives back: the property's change signal
// (not yet fired) and its declaration order, so that the layout reader can
// fire the signals of a whole element once each, in declaration order.
// Invalid (order -1, no signal) when the property was not set. The signal
// belongs to the holder: use the reference while the holder lives.
struct PropertySlotRef {
    Signal<>* signal = nullptr;
    std::int64_t order = -1;

    bool isValid() const { return order != -1; }
};

} // namespace Util
