#pragma once

#include "Canvas/UI/Widgets/display/Line.h"

namespace UI::Tamsel {

// The short vertical separator a family combo box draws between its text
// and its buttons: a 1-pixel wide (locked), 16-pixel high line in the
// palette's "ComboBoxPopupFrameColor".
//
// User-interface thread only.
class ControlBackgroundDivider : public Line {
public:
    ControlBackgroundDivider(Frame& frame, Window* parent, const String& name);
    ~ControlBackgroundDivider() override;
};

} // namespace UI::Tamsel
