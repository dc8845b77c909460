#pragma once

#include "Canvas/UI/Window.h"

#include <memory>

namespace UI {
class Image;
}

namespace UI::Tamsel {

class ControlBackground;

// The family's check box picture, 15 x 16: a dark rounded box (a control
// background child) with a blue check mark, or in the white style the
// popover's light on and off pictures without the box. What it shows comes
// from its delegate: on, mixed (a dash) or off. It takes no input.
//
// User-interface thread only.
class CheckBoxGraphics : public Window {
public:
    class Delegate {
    public:
        enum State : int { On = 0, Mixed = 1, Off = 2 };
        virtual ~Delegate() = default;
        virtual int checkState() = 0;
    };

    // The delegate is not owned and must outlive the window.
    CheckBoxGraphics(Frame& frame, Window* parent, const String& name, Delegate& delegate);
    ~CheckBoxGraphics() override;

    bool whiteStyle = false;
    Delegate* delegate;
    ControlBackground* boxBackground = nullptr;
    std::shared_ptr<Image> markImage;
    std::shared_ptr<Image> offImage;
    std::shared_ptr<Image> mixedImage;

    void setWhiteStyle(bool white);

    void draw(DrawContext& dc) override;
    void geometryChanged() override;
};

} // namespace UI::Tamsel
