#pragma once

#include "analytics/Event.h"

namespace Analytics {

// The sender of hits that the analytics manager hands its events to.
class AnalyticsDispatcher {
public:
    // True when the hit was handed to the network; the caller never waits
    // for the answer.
    virtual bool send(const Event& event) = 0;
    virtual ~AnalyticsDispatcher();
};

} // namespace Analytics
