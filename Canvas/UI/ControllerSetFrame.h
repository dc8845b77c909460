#pragma once

#include "Canvas/UI/Frame.h"

namespace Controller {
class BoolParam;
class EnumParam;
class FloatParam;
} // namespace Controller

namespace UI {

// A frame that can also be asked for the parameter controllers of named
// parameters (the plug-in's frame answers from its DSP set), so that code
// holding the frame can bind widgets by parameter name.
//
// User-interface thread only.
class ControllerSetFrame : public Frame {
public:
    using Frame::Frame;
    ~ControllerSetFrame() override;

    // Null when there is no parameter of that name and kind.
    virtual Controller::FloatParam* GetFloatController(const String& name) = 0;
    virtual Controller::BoolParam* GetBoolController(const String& name) = 0;
    virtual Controller::EnumParam* GetEnumController(const String& name) = 0;
};

} // namespace UI
