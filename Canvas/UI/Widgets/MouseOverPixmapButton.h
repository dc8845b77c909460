#pragma once

#include "Canvas/UI/Widgets/ParamView.h"
#include "Canvas/UI/Widgets/PixmapButton.h"

namespace UI {

// An image button bound to a bool parameter whose press mode comes from its
// "Button Mode" property ("MODE_DEFAULT" ... "MODE_TOGGLEONMOUSERELEASE").
// Button groups switch it with setOn. The hover images and the rest of its
// look belong to the style family's widgets.
//
// User-interface thread only.
class MouseOverPixmapButton : public PixmapButton, public ParamView<bool> {
public:
    MouseOverPixmapButton(Frame& frame, Window* parent, const String& name);
    ~MouseOverPixmapButton() override;

    // Sets the bound parameter (inverted with "Invert UI State"); nothing
    // when it already holds that value.
    virtual void setOn(bool on);
    void valueChanged(bool value) override { invalidate(); }

private:
    void buttonModeChanged();
};

} // namespace UI
