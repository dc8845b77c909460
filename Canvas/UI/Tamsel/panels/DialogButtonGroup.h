#pragma once

#include "Canvas/UI/Window.h"

namespace UI::Tamsel {

// An empty container for a row of dialog buttons that a layout fills; its
// children live in a layout of their own and stay where the layout put them
// when the group is resized. 100 x 100 at (0, 0).
//
// User-interface thread only.
class DialogButtonGroup : public Window {
public:
    DialogButtonGroup(Frame& frame, Window* parent, const String& name);
    ~DialogButtonGroup() override;
};

} // namespace UI::Tamsel
