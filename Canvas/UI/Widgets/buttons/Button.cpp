/*
 * Turns mouse and key events into a pressed state and activation signals. A left press that waits
 * for its release takes the mouse capture, and leftButtonUp and mouseMove act only while this
 * window holds it; modes that fire on the press take none, so their release cannot click again.
 * Mouse and key activation both end in `clicked`, which leads to executeCommand. Where an
 * activation changes the state, the change comes before `clicked`, so handlers see the new state.
 * setPressed skips an unchanged value, while storePressed reports it regardless.
 */
#include "Canvas/UI/Widgets/buttons/Button.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "kvbase/util/DeletionChecker.h"

namespace UI {

namespace {

const char* const kCommandId = "CommandID";
const char* const kExecuteOnEnter = "Execute on Enter/Return Keypress";
const char* const kUnpressOffButton = "Unpress automatically when mouse moves off button";
constexpr std::uint32_t kShiftBit = 0x10;

} // namespace

Button::Button(Frame& frame, Window* parent, const String& name, Mode mode)
    : Window(frame, parent, name)
    , mode(mode) {
    clicked.connectM(&Button::executeCommand, *this);
    addStyledProperty<String>(*this, kCommandId, "CommandID", String(""));
    watchStyledProperty<bool>(*this, kExecuteOnEnter, "Bool", false, &Button::executeOnEnterChanged);
    addStyledProperty<bool>(*this, kUnpressOffButton, "Bool", true);
    executeOnEnter = getProperty<bool>(kExecuteOnEnter).valueOr(false);
}

Button::~Button() = default;

void Button::executeOnEnterChanged() {
    const checked_value<bool> value = getProperty<bool>(kExecuteOnEnter);
    // If the property is missing or holds another type, the last known setting stays.
    if (value.valid)
        executeOnEnter = value.value;
}

void Button::setPressed(bool value) {
    if (value == isPressed)
        return;
    isPressed = value;
    pressedChanged(value);
    invalidate();
}

void Button::storePressed(bool value) {
    isPressed = value;
    pressedChanged(value);
    invalidate();
}

void Button::setKeyPressed(bool value) {
    if (value == keyPressed)
        return;
    keyPressed = value;
    invalidate();
}

String Button::accessibleName() {
    return Accessible::withoutEnding(getName(), " Button");
}

std::uint32_t Button::accessibleStateBits() {
    // A sticky button reads as pressed, as does a press-toggled one while
    // down.
    if (mode == MODE_STICKY || (mode == MODE_TOGGLEONMOUSEPRESS && isPressed))
        return Accessible::StatePressed;
    return 0;
}

bool Button::doAccessibleDefaultAction() {
    const Point centre{width() / 2, height() / 2};
    // The press may delete the button (a close button).
    const Util::DeletionChecker checker(*this);
    leftButtonDown(centre, 0);
    if (!checker.wasDeleted())
        leftButtonUp(centre, 0);
    return true;
}

Rect Button::accessibleBounds() {
    return hitRect.isEmpty() ? Window::accessibleBounds() : hitRect;
}

void Button::simulateClick() {
    const Point centre{width() / 2, height() / 2};
    leftButtonDown(centre, 0);
    leftButtonUp(centre, 0);
}

bool Button::hitTest(Point point) {
    // Both edges count as inside: a window 20 wide is hit from x = 0 to x = 19 and missed at 20.
    const Rect area = hitRect.isEmpty() ? Rect(0, width() - 1, 0, height() - 1) : hitRect;
    return point.x >= area.left && point.x <= area.right && point.y >= area.top && point.y <= area.bottom;
}

void Button::executeCommand() {
    const checked_value<String> command = getProperty<String>(kCommandId);
    if (command.valid && !command.value.isEmpty())
        invokeCommand(command.value, this);
}

bool Button::holdsCapture() const {
    return frame().captureWindow() == this;
}

void Button::capture() {
    frame().setMouseCapture(this);
}

void Button::releaseCapture() {
    frame().releaseMouseCapture();
}

void Button::enabledChanged(bool enabled) {
    // A key still held when the button is disabled must not leave the key-pressed look behind.
    if (!enabled && keyPressed) {
        keyPressed = false;
        invalidate();
    }
    applyAlpha(enabled ? 255 : disabledAlpha());
}

void Button::focusGained() {
    focusGainedSignal.emit();
}

void Button::focusLost() {
    focusLostSignal.emit();
    // After the focus has moved, the key's release may go to another window, so the look ends
    // here.
    setKeyPressed(false);
}

bool Button::leftButtonDown(Point point, std::uint32_t) {
    // Another press during a held one, such as a left press while the right button is down, is
    // consumed without effect.
    if (holdsCapture())
        return true;
    if (!hitTest(point))
        return false;
    // `mode` is a public field, so a value outside the enumeration is turned away before the press
    // takes focus or emits anything.
    if (mode < MODE_DEFAULT || mode > MODE_TOGGLEONMOUSERELEASE)
        return false;
    if (takeFocusOnPress)
        takeFocus();
    // An Alt press ends here: it takes no capture, so its release does nothing and `clicked` stays
    // silent.
    if (Native::PlatformSupport::current().isAltKeyDown()) {
        altClicked.emit();
        return true;
    }
    switch (mode) {
    case MODE_STICKY:
        // A sticky button that is already down consumes the press without capturing, so clicking
        // it again emits no `clicked`.
        if (isPressed)
            return true;
        [[fallthrough]];
    case MODE_DEFAULT:
        capture();
        setPressed(true);
        if (pressNotifications)
            pressed.emit();
        invalidate();
        return true;
    // Fires at once and takes no capture, so the release that follows is ignored by leftButtonUp.
    case MODE_EMITONMOUSEPRESS:
        clicked.emit();
        return true;
    case MODE_TOGGLEONMOUSEPRESS:
        // The flip comes before `clicked`, so a handler reading isPressed gets the new state.
        setPressed(!isPressed);
        invalidate();
        clicked.emit();
        return true;
    // The state stays as it is during the press; leftButtonUp flips it if the pointer is still
    // over the button.
    case MODE_TOGGLEONMOUSERELEASE:
        capture();
        if (pressNotifications)
            pressed.emit();
        invalidate();
        return true;
    }
    return false;
}

bool Button::leftButtonUp(Point point, std::uint32_t) {
    if (!holdsCapture())
        return false;
    releaseCapture();
    rightPressed = false;
    if (pressNotifications)
        released.emit();
    // The position decides whether this was a click. Released outside, a default button still
    // comes up, but `clicked` is not emitted.
    const bool inside = hitTest(point);
    switch (mode) {
    case MODE_DEFAULT:
        if (isPressed)
            storePressed(false);
        break;
    case MODE_TOGGLEONMOUSERELEASE:
        // Only a release over the button toggles it, as only that one
        // clicks.
        if (inside)
            setPressed(!isPressed);
        break;
    // The state stays as the press and any drag left it: a sticky button released inside remains
    // down, while one dragged off has already been released by mouseMove if the unpress property
    // is on.
    case MODE_STICKY:
    case MODE_EMITONMOUSEPRESS:
        break;
    default:
        return false;
    }
    invalidate();
    if (inside)
        clicked.emit();
    return true;
}

bool Button::mouseMove(Point point, std::uint32_t) {
    if (!holdsCapture() || (mode != MODE_DEFAULT && mode != MODE_STICKY && mode != MODE_TOGGLEONMOUSERELEASE))
        return false;
    // A toggle-on-release button keeps showing its toggle state: the drag
    // must not overwrite what the release is to flip.
    if (mode == MODE_TOGGLEONMOUSERELEASE)
        return true;
    if (!getProperty<bool>(kUnpressOffButton).valueOr(false))
        return true;
    // The look follows the pointer during the drag: moving off releases the button and moving back
    // presses it again, so the user can cancel by letting go outside.
    const bool inside = hitTest(point);
    if (inside != isPressed)
        storePressed(inside);
    return true;
}

bool Button::leftDoubleClick(Point point, std::uint32_t flags) {
    // With double-click handling off, the second press of a double click is treated as an ordinary
    // press, so quick clicking loses none.
    if (!doubleClickHandling) {
        (void)leftButtonDown(point, flags);
        return false;
    }
    if (holdsCapture())
        return true;
    if (!hitTest(point))
        return false;
    if (takeFocusOnPress)
        takeFocus();
    // The capture makes the coming release run through leftButtonUp, so a default button released
    // inside emits doubleClicked first and `clicked` afterwards.
    capture();
    setPressed(true);
    doubleClicked.emit();
    invalidate();
    return true;
}

bool Button::rightButtonDown(Point point, std::uint32_t) {
    if (!rightButtonEnabled)
        return false;
    if (holdsCapture())
        return true;
    if (!hitTest(point))
        return false;
    capture();
    rightPressed = true;
    if (takeFocusOnPress)
        takeFocus();
    invalidate();
    return true;
}

bool Button::rightButtonUp(Point point, std::uint32_t) {
    if (!rightButtonEnabled || !holdsCapture())
        return false;
    releaseCapture();
    rightPressed = false;
    invalidate();
    if (isPressed)
        storePressed(false);
    if (hitTest(point))
        rightClicked.emit();
    return true;
}

bool Button::keyDown(std::uint32_t key, std::uint32_t modifiers, bool) {
    // Keypad Enter activates whatever the setting, while Return needs executeOnEnter. Other keys
    // are reported as not handled.
    if (key != kKeypadEnter && !(key == kReturn && executeOnEnter))
        return false;
    switch (mode) {
    case MODE_DEFAULT:
    case MODE_EMITONMOUSEPRESS:
        setKeyPressed(true);
        if (modifiers & kShiftBit)
            rightClicked.emit();
        else
            clicked.emit();
        invalidate();
        return true;
    case MODE_STICKY:
        // As with the mouse, a sticky button that is already down is not activated a second time.
        if (!isPressed) {
            setPressed(true);
            setKeyPressed(true);
            clicked.emit();
        }
        invalidate();
        return true;
    case MODE_TOGGLEONMOUSEPRESS:
    case MODE_TOGGLEONMOUSERELEASE: {
        // Keys make no difference between the toggle modes: both flip on key down. keyPressed
        // takes the new state, so toggling off does not show a pressed look.
        const bool state = !isPressed;
        setPressed(state);
        setKeyPressed(state);
        clicked.emit();
        invalidate();
        return true;
    }
    }
    return false;
}

bool Button::keyUp(std::uint32_t, std::uint32_t) {
    // The activating key is not remembered, so the release of any key ends the pressed look.
    setKeyPressed(false);
    invalidate();
    return true;
}

} // namespace UI
