/*
 * Shows one of four images, picked by on state and hover, in a child window that paints it, and
 * keeps the pressed flag and a bool parameter in step. The constructor ties each style property it
 * watches to a handler, and the handlers re-read the properties to reload images, resize or set
 * the flag again. Mouse, press, enable and value events update their field and then call
 * emitState. The button listens to its own stateChanged signal and swaps the picture there. Values
 * cross between parameter and shown state through applyInvert.
 */
#include "Canvas/UI/Widgets/buttons/MouseOverPixmapButton.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "params/BoolParam.h"

namespace UI {

namespace {

const char* const kMouseOverPressedWithout = "Image Button Pressed Without Mouse Over";
const char* const kMouseOverPressedWith = "Image Button Pressed With Mouse Over";
const char* const kMouseOverNotPressedWithout = "Image Button Not Pressed Without Mouse Over";
const char* const kMouseOverNotPressedWith = "Image Button Not Pressed With Mouse Over";
const char* const kMouseOverButtonMode = "Button Mode";
const char* const kMouseOverUseOverlays = "Use Color Overlays For Button States";
const char* const kMouseOverOverlayPressedWithout = "Color Overlay For Button Pressed Without Mouse Over";
const char* const kMouseOverOverlayPressedWith = "Color Overlay For Button Pressed With Mouse Over";
const char* const kMouseOverOverlayNotPressedWithout =
    "Color Overlay For Button Not Pressed Without Mouse Over";
const char* const kMouseOverOverlayNotPressedWith = "Color Overlay For Button Not Pressed With Mouse Over";
const char* const kMouseOverDisabledAlpha = "Disabled Alpha Value (0->255)";
const char* const kMouseOverInvert = "Invert UI State (off when controller is on, on when controller is off)";
const char* const kMouseOverAutoResize =
    "Auto-resize when \"Not Pressed Without Mouse Over\" image is changed.";
const char* const kMouseOverUsePressedState =
    "Use \"Pressed\" State Instead Of \"On\" (used for pushbuttons)";

using Color = checked_value<unsigned int>;

} // namespace

MouseOverPixmapButton::InternalPixmap::InternalPixmap(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name, LayoutCreated) {}

MouseOverPixmapButton::InternalPixmap::~InternalPixmap() = default;

// Null is accepted: draw then paints only what Window::draw does.
void MouseOverPixmapButton::InternalPixmap::setImage(std::shared_ptr<Image> newImage) {
    image = std::move(newImage);
    invalidate();
}

void MouseOverPixmapButton::InternalPixmap::draw(DrawContext& dc) {
    if (image)
        dc.drawImage(*image, Point{0, 0}, drawAlpha());
    Window::draw(dc);
}

MouseOverPixmapButton::MouseOverPixmapButton(Frame& frame, Window* parent, const String& name)
    : Button(frame, parent, name, MODE_DEFAULT)
    , ParamView<bool>(*this, true) {
    // Must exist before the handlers can run, because autoResize uses the child without a null
    // test.
    internalPixmap = new InternalPixmap(frame, this, name + " Internal Pixmap");
    addStyleClass("MouseOverPixmapButton");
    setWantsMouseMoves(true);
    pressNotifications = true;
    refresh();

    registerWidgetEnum<Button::Mode>(canvas(), kMouseOverButtonMode,
                                     {"MODE_DEFAULT", "MODE_STICKY", "MODE_EMITONMOUSEPRESS",
                                      "MODE_TOGGLEONMOUSEPRESS", "MODE_TOGGLEONMOUSERELEASE"});
    const auto image = [this](const char* property, void (MouseOverPixmapButton::*handler)()) {
        watchStyledProperty<String>(*this, property, "Image", String(""), handler);
    };
    const auto color = [this](const char* property) {
        watchStyledProperty<Color>(*this, property, "Checked Color", Color{},
                                   &MouseOverPixmapButton::imageChanged);
    };
    image(kMouseOverPressedWithout, &MouseOverPixmapButton::imageChanged);
    image(kMouseOverPressedWith, &MouseOverPixmapButton::imageChanged);
    // Only this image gets the resizing handler, since its size is the one autoResize measures.
    image(kMouseOverNotPressedWithout, &MouseOverPixmapButton::mainImageChanged);
    image(kMouseOverNotPressedWith, &MouseOverPixmapButton::imageChanged);
    watchStyledProperty<Button::Mode>(*this, kMouseOverButtonMode, kMouseOverButtonMode, MODE_DEFAULT,
                                      &MouseOverPixmapButton::modeChanged);
    watchStyledProperty<bool>(*this, kMouseOverUseOverlays, "Bool", false,
                              &MouseOverPixmapButton::imageChanged);
    color(kMouseOverOverlayPressedWithout);
    color(kMouseOverOverlayPressedWith);
    color(kMouseOverOverlayNotPressedWithout);
    color(kMouseOverOverlayNotPressedWith);
    watchStyledProperty<unsigned int>(*this, kMouseOverDisabledAlpha, "UInt", 135u,
                                      &MouseOverPixmapButton::applyDisabledAlpha);
    watchStyledProperty<bool>(*this, kMouseOverInvert, "Bool", false, &MouseOverPixmapButton::invertChanged);
    addStyledProperty<bool>(*this, kMouseOverAutoResize, "Bool", false);
    watchStyledProperty<bool>(*this, kMouseOverUsePressedState, "Bool", false,
                              &MouseOverPixmapButton::usePressedStateChanged);
    // Style-sheet values took effect without their handlers.
    modeChanged();
    usePressedStateChanged();
    // An enabled button keeps the alpha it has; calling this regardless would set it to 255.
    if (!isEnabled())
        applyDisabledAlpha();

    // Images first: autoResize measures the one loaded here and does nothing while it is null.
    refreshImages();
    autoResize();
    clicked.connectM(&MouseOverPixmapButton::commitPressedState, *this);
    // Listening to its own signal means that every path ending in emitState also updates the
    // picture.
    stateChanged.connectM([this](State) { showCurrentImage(); }, *this);
    showCurrentImage();
}

MouseOverPixmapButton::~MouseOverPixmapButton() = default;

// In the other modes the pressed flag is not tied to the parameter, and commitPressedState leaves
// the parameter alone.
bool MouseOverPixmapButton::isToggling() const {
    return mode == MODE_STICKY || mode == MODE_TOGGLEONMOUSEPRESS || mode == MODE_TOGGLEONMOUSERELEASE;
}

// Its own inverse, so it serves both ways: with inversion on, a false parameter is shown as true,
// and a shown true is written back as false. An unset property counts as no inversion.
bool MouseOverPixmapButton::applyInvert(bool value) const {
    return getProperty<bool>(kMouseOverInvert).valueOr(false) ? !value : value;
}

MouseOverPixmapButton::State MouseOverPixmapButton::state() const {
    return State{isEnabled(), isPressed, mouseOver, applyInvert(controller()->getValue())};
}

void MouseOverPixmapButton::emitState() {
    stateChanged.emit(state());
}

// Hover counts only while the button is enabled, although state() still reports the raw flag. An
// enabled button that is on and hovered picks pressedWithMouseOver; if that is null,
// notPressedWithoutMouseOver stands in. The result is null when that one is missing too.
std::shared_ptr<Image> MouseOverPixmapButton::currentImage() const {
    const bool on = usePressedState ? isPressed : applyInvert(controller()->getValue());
    const bool hovered = isEnabled() && mouseOver;
    const std::shared_ptr<Image>& chosen =
        on ? (hovered ? pressedWithMouseOver : pressedWithoutMouseOver)
           : (hovered ? notPressedWithMouseOver : notPressedWithoutMouseOver);
    return chosen ? chosen : notPressedWithoutMouseOver;
}

void MouseOverPixmapButton::showCurrentImage() {
    if (internalPixmap)
        internalPixmap->setImage(currentImage());
}

// Reloads all four images, whichever property changed, because an empty name falls back to the
// "Not Pressed Without Mouse Over" name. Each slot refers to the member itself, so assigning its
// field replaces the button's image. A slot with neither its own name nor a fallback keeps what it
// held.
void MouseOverPixmapButton::refreshImages() {
    const bool overlays = getProperty<bool>(kMouseOverUseOverlays).valueOr(false);
    const String fallback = getProperty<String>(kMouseOverNotPressedWithout).valueOr(String(""));
    struct Slot {
        const char* image;
        const char* overlay;
        std::shared_ptr<Image>& field;
    };
    const Slot slots[] = {
        {kMouseOverNotPressedWithout, kMouseOverOverlayNotPressedWithout, notPressedWithoutMouseOver},
        {kMouseOverNotPressedWith, kMouseOverOverlayNotPressedWith, notPressedWithMouseOver},
        {kMouseOverPressedWithout, kMouseOverOverlayPressedWithout, pressedWithoutMouseOver},
        {kMouseOverPressedWith, kMouseOverOverlayPressedWith, pressedWithMouseOver},
    };
    for (const Slot& slot : slots) {
        String name = getProperty<String>(slot.image).valueOr(String(""));
        if (name.isEmpty())
            name = fallback;
        if (name.isEmpty())
            continue;
        slot.field = Image::create(name);
        const Color tint = getProperty<Color>(slot.overlay).valueOr(Color{});
        // The tint is set at load time, which is why the overlay switch and the overlay colours
        // use a handler that reloads the images.
        if (overlays && tint.valid && slot.field)
            slot.field->setTintColor(tint.value);
    }
    showCurrentImage();
    invalidate();
}

// Fits the child to the main image and keeps its top left corner; the button itself follows only
// when the auto-resize property is on. A 40 by 20 image makes the child 40 by 20 in either case.
void MouseOverPixmapButton::autoResize() {
    if (!notPressedWithoutMouseOver)
        return;
    const int w = notPressedWithoutMouseOver->width();
    const int h = notPressedWithoutMouseOver->height();
    // A picture the archive lacks has no size: nothing to fit.
    if (w < 0 || h < 0)
        return;
    internalPixmap->setGeometry(internalPixmap->rect().left, internalPixmap->rect().top, w, h);
    if (getProperty<bool>(kMouseOverAutoResize).valueOr(false))
        setGeometry(rect().left, rect().top, w, h);
}

void MouseOverPixmapButton::imageChanged() {
    refreshImages();
}

void MouseOverPixmapButton::mainImageChanged() {
    refreshImages();
    autoResize();
}

// Entering a toggling mode makes the pressed flag take over the parameter's shown value; other
// modes leave the flag as it is.
void MouseOverPixmapButton::modeChanged() {
    mode = getProperty<Button::Mode>(kMouseOverButtonMode).valueOr(MODE_DEFAULT);
    if (isToggling())
        setPressed(applyInvert(controller()->getValue()));
}

// The parameter stays and its shown value flips, so a toggling button must derive its flag again.
// The state is emitted in every mode because its on field has changed too.
void MouseOverPixmapButton::invertChanged() {
    if (isToggling())
        setPressed(applyInvert(controller()->getValue()));
    emitState();
}

void MouseOverPixmapButton::usePressedStateChanged() {
    usePressedState = getProperty<bool>(kMouseOverUsePressedState).valueOr(false);
}

// A value of 300 gives 44, since only the low eight bits count; without a valid value the result
// is 0.
std::uint8_t MouseOverPixmapButton::disabledAlpha() {
    const checked_value<unsigned int> value = getProperty<unsigned int>(kMouseOverDisabledAlpha);
    return value.valid ? std::uint8_t(value.value & 0xFFu) : 0;
}

void MouseOverPixmapButton::applyDisabledAlpha() {
    applyAlpha(isEnabled() ? 255 : disabledAlpha());
}

// Takes the shown state, not the parameter value. With inversion on and the parameter true, the
// button shows off, so setOn(true) writes false. The comparison also stops a loop: when
// valueChanged passes on a value the controller already holds, nothing is written back.
void MouseOverPixmapButton::setOn(bool on) {
    if (isToggling())
        setPressed(on);
    if (on != applyInvert(controller()->getValue())) {
        controller()->setValue(applyInvert(on));
        emitState();
    }
}

// Runs on clicked and copies the flag, as the click left it, to the parameter. The undo text comes
// last because it reads the new value.
void MouseOverPixmapButton::commitPressedState() {
    if (!isToggling())
        return;
    controller()->setValue(applyInvert(isPressed));
    emitUndoDescription();
}

// Names the parameter's value, not the shown state: an inverted button that shows on announces
// "Off".
void MouseOverPixmapButton::emitUndoDescription() {
    announceUndo(*this, String(controller()->getValue() ? "On" : "Off"), false);
}

// Goes past Button::draw to the window's own drawing, since the picture belongs to the child.
void MouseOverPixmapButton::draw(DrawContext& dc) {
    Window::draw(dc);
}

// The state goes out last, as a disabled button ignores hover and may need a different image.
void MouseOverPixmapButton::enabledChanged(bool enabled) {
    Button::enabledChanged(enabled);
    internalPixmap->setEnabled(enabled);
    applyDisabledAlpha();
    emitState();
}

// The flag is set before emitting because both state() and currentImage read it.
void MouseOverPixmapButton::mouseEnter() {
    mouseOver = true;
    emitState();
}

void MouseOverPixmapButton::mouseLeave() {
    mouseOver = false;
    emitState();
}

void MouseOverPixmapButton::pressedChanged(bool) {
    emitState();
}

// Emits on its own account: setOn emits only if it had to write the parameter, which is not so
// when the controller already holds this value.
void MouseOverPixmapButton::valueChanged(bool value) {
    setOn(applyInvert(value));
    emitState();
}

} // namespace UI
