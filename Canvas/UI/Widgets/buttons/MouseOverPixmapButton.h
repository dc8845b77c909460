#pragma once

#include "Canvas/UI/Widgets/buttons/Button.h"
#include "Canvas/UI/Widgets/common/ParamView.h"

#include "kvbase/util/Signal.h"

#include <cstdint>
#include <memory>

namespace UI {

class Image;

// An image button bound to a bool parameter, with four state images:
// pressed or not, with or without the mouse over it. In the toggling modes
// (sticky, toggle on press, toggle on release) the pressed flag mirrors the
// parameter and a click writes it; "Invert UI State ..." shows the button on
// while the parameter is off. Each state image may be tinted by a colour
// overlay, and a disabled button fades to "Disabled Alpha Value (0->255)".
//
// The picture is drawn by a child window, InternalPixmap, that takes no
// input, so mouse events reach the button beneath it. Every change of the
// state is published through stateChanged, which also updates the picture.
//
// User-interface thread only.
class MouseOverPixmapButton : public Button, public ParamView<bool> {
public:
    struct State {
        bool enabled = false;
        bool pressed = false;
        bool mouseOver = false;
        // The parameter's value after inversion.
        bool on = false;
    };

    // Draws one image at (0, 0) with the window's alpha, then its children.
    class InternalPixmap : public Window {
    public:
        InternalPixmap(Frame& frame, Window* parent, const String& name);
        ~InternalPixmap() override;

        std::shared_ptr<Image> image;

        void setImage(std::shared_ptr<Image> newImage);
        void draw(DrawContext& dc) override;
    };

    MouseOverPixmapButton(Frame& frame, Window* parent, const String& name);
    ~MouseOverPixmapButton() override;

    Signal<State> stateChanged;
    bool mouseOver = false;
    InternalPixmap* internalPixmap = nullptr;
    std::shared_ptr<Image> pressedWithoutMouseOver;
    std::shared_ptr<Image> pressedWithMouseOver;
    std::shared_ptr<Image> notPressedWithoutMouseOver;
    std::shared_ptr<Image> notPressedWithMouseOver;
    // The on/off choice of image follows the pressed flag, not the parameter.
    bool usePressedState = false;

    // Switches the button: the pressed flag in a toggling mode, and the
    // parameter (inverted) when it differs.
    virtual void setOn(bool on);
    virtual void commitPressedState();
    // !value while "Invert UI State ..." is on.
    bool applyInvert(bool value) const;
    bool isToggling() const;
    State state() const;
    std::shared_ptr<Image> currentImage() const;
    void showCurrentImage();
    void refreshImages();
    void autoResize();
    void applyDisabledAlpha();
    void emitUndoDescription();

    void draw(DrawContext& dc) override;
    void enabledChanged(bool enabled) override;
    void mouseEnter() override;
    void mouseLeave() override;
    void pressedChanged(bool pressed) override;
    // The low byte of "Disabled Alpha Value (0->255)".
    std::uint8_t disabledAlpha() override;
    void valueChanged(bool value) override;

private:
    void emitState();
    void imageChanged();
    void mainImageChanged();
    void modeChanged();
    void invertChanged();
    void usePressedStateChanged();
};

} // namespace UI
