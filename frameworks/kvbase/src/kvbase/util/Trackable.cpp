/*
 * Allocates a new, separate token on each call, with ended false.
 */
#include "kvbase/util/Trackable.h"

Trackable::Token Trackable::makeInternals() {
    return std::make_shared<kv_signal_detail::TrackableInternals>();
}
