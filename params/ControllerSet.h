#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

namespace Controller {

class BoolParam;
class EnumParam;
class FloatParam;

// Turns the name of an element parameter into the control-side parameter
// that widgets, persistent parameters and the host interface bind to. The
// returned pointers observe: the set owns what it hands out, which lives as
// long as the set.
//
// Control thread only.
class ControllerSet : noncopyable {
public:
    // Null when there is no parameter of that name and type.
    virtual FloatParam* GetFloatController(const String& name) = 0;
    virtual BoolParam* GetBoolController(const String& name) = 0;
    virtual EnumParam* GetEnumController(const String& name) = 0;
    virtual ~ControllerSet() = default;
};

} // namespace Controller
