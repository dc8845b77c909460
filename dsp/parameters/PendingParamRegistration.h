#pragma once

#include "dsp/parameters/ParamInfo.h"
#include "dsp/parameters/ParamRegistration.h"

#include <boost/function.hpp>

#include <vector>

namespace DSP {

// One parameter index waiting for its element's registration commit: the
// registration record (boost::blank while nothing was registered at the
// index), the descriptive record to attach, and what to run once the
// parameter has been committed at exactly this index.
//
// Used on the constructing thread only.
struct PendingParamRegistration {
    ParamRegistration registration;
    std::vector<boost::function<void()>> postRegistrationActions;
    ParamInfo info;
};

} // namespace DSP
