#include "kvbase/util/Trackable.h"

std::shared_ptr<kv_signal_detail::TrackableInternals> Trackable::makeInternals() {
    return std::make_shared<kv_signal_detail::TrackableInternals>();
}
