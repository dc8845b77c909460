#pragma once

#include "params/value_range.h"

#include "kvbase/util/String.h"

#include <boost/blank.hpp>
#include <boost/function.hpp>
#include <boost/variant.hpp>

namespace DSP {

// The records with which an element declares its parameters. `value` points
// at the element's own variable, written with the default at registration
// and at commit. processingCallback runs inside the processing lock whenever
// the processing-side value changes (and once at commit); controlSetter,
// when present, runs on the control thread with every changed control-side
// value instead of a command being posted. Either may be empty.

struct FloatParamRegistrationInfo {
    String name;
    value_range<float> range;
    float defaultValue = 0.0f;
    float* value = nullptr;
    boost::function<void(float)> processingCallback;
    boost::function<void(float)> controlSetter;
};

// The range of a bool parameter is always {false, true}.
struct BoolParamRegistrationInfo {
    String name;
    bool defaultValue = false;
    bool* value = nullptr;
    boost::function<void(bool)> processingCallback;
    boost::function<void(bool)> controlSetter;
};

struct EnumParamRegistrationInfo {
    String name;
    value_range<unsigned int> range;
    unsigned int defaultValue = 0;
    // One zero-terminated UTF-8 name per value from range.min to range.max,
    // or null.
    const char* const* valueNames = nullptr;
    unsigned int* value = nullptr;
    boost::function<void(unsigned int)> processingCallback;
    boost::function<void(unsigned int)> controlSetter;
};

// Tag 0: nothing registered at this index; then 1 float, 2 bool, 3 enum.
using ParamRegistration = boost::variant<boost::blank, FloatParamRegistrationInfo, BoolParamRegistrationInfo,
                                         EnumParamRegistrationInfo>;

} // namespace DSP
