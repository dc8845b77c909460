#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"

#include <cstdint>

namespace UI {

// The base of every clickable button: the pressed state and its five press
// modes, the mouse capture while a press is held, activation by the keypad's
// Enter (and Return when "Execute on Enter/Return Keypress" is on) on a
// focused button, focus on press, the named command ("CommandID") run first
// on every activation, and the alpha of a disabled button. Subclasses draw.
//
// The flags below are plain settings that owners change in code.
//
// User-interface thread only.
class Button : public Window {
public:
    enum Mode : std::int32_t {
        MODE_DEFAULT = 0,
        // Pressed by a click and left pressed until an owner releases it.
        MODE_STICKY = 1,
        MODE_EMITONMOUSEPRESS = 2,
        MODE_TOGGLEONMOUSEPRESS = 3,
        MODE_TOGGLEONMOUSERELEASE = 4,
    };

    static constexpr std::uint32_t kKeypadEnter = 4096;
    static constexpr std::uint32_t kReturn = 13;

    Button(Frame& frame, Window* parent, const String& name, Mode mode = MODE_DEFAULT);
    ~Button() override;

    // Activation; its first slot runs executeCommand.
    Signal<> clicked;
    Signal<> doubleClicked;
    // A right release inside, or an activation key with Shift.
    Signal<> rightClicked;
    Signal<> altClicked;
    // A capturing press and its release, while pressNotifications is on.
    Signal<> pressed;
    Signal<> released;
    Signal<> focusGainedSignal;
    Signal<> focusLostSignal;

    bool isPressed = false;
    // Pressed look while an activation key is held.
    bool keyPressed = false;
    // A right press holds the mouse capture.
    bool rightPressed = false;
    Mode mode;
    // Window coordinates; empty: the window's own rectangle.
    Rect hitRect{0, -1, 0, -1};
    bool rightButtonEnabled = false;
    bool takeFocusOnPress = true;
    bool pressNotifications = false;
    bool executeOnEnter = false;
    bool doubleClickHandling = false;

    void setPressed(bool pressed);
    void setKeyPressed(bool keyPressed);

    // A left press and release at the window's centre.
    virtual void simulateClick();
    virtual void setCaption(const String& caption) {}
    // The window's alpha while disabled.
    virtual std::uint8_t disabledAlpha() { return 135; }
    virtual void pressedChanged(bool pressed) {}
    virtual bool hitTest(Point point);
    // Invokes "CommandID" when it names a command.
    virtual void executeCommand();

    bool accessibilityIgnored() override { return false; }
    String accessibleTypeName() override { return String("Button"); }
    String accessibleName() override;
    std::int32_t accessibleRole() override { return Accessible::RolePushButton; }
    std::uint32_t accessibleStateBits() override;
    std::optional<String> accessibleDefaultAction() override { return String("Press"); }
    // A click at the centre.
    bool doAccessibleDefaultAction() override;
    // The hit rectangle when one is set.
    Rect accessibleBounds() override;
    void enabledChanged(bool enabled) override;
    void focusGained() override;
    void focusLost() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool leftButtonUp(Point point, std::uint32_t flags) override;
    bool leftDoubleClick(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;
    bool rightButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t modifiers) override;

protected:
    bool holdsCapture() const;
    // Sets the state without the change check of setPressed.
    void storePressed(bool pressed);

private:
    void executeOnEnterChanged();
    void capture();
    void releaseCapture();
};

} // namespace UI
