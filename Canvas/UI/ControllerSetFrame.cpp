/*
 * Defines the destructor of the frame that doubles as a controller set.
 */
#include "Canvas/UI/ControllerSetFrame.h"

namespace UI {

ControllerSetFrame::~ControllerSetFrame() = default;

} // namespace UI
