#pragma once

#include "Canvas/UI/Frame.h"

#include "params/ControllerSet.h"

namespace UI {

// A frame that is also a controller set: it can be asked for the parameter
// controllers of named parameters (the plug-in's frame answers from its DSP
// set), so that code holding the frame can bind widgets by parameter name,
// and code that takes a controller set can be handed the frame. Deleting it
// through either base deletes the whole frame.
//
// User-interface thread only.
class ControllerSetFrame : public Frame, public Controller::ControllerSet {
public:
    using Frame::Frame;
    ~ControllerSetFrame() override;
};

} // namespace UI
