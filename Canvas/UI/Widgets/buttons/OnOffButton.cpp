/*
 * Draws and runs a two-state button bound to a bool parameter, with a picture, a caption and a
 * pulsing overlay. Style properties supply images, colours and size; their handlers load or resize
 * where needed and then ask for a repaint. A click goes through setOn to the controller, while
 * valueChanged brings the pulse timer registration and the display into line with the parameter.
 * currentImage and overlayImage choose the pictures, and draw puts the caption and then the pulse
 * over what PixmapButton::draw painted. Only the main picture obeys the "Inverted" property; the
 * rest follows the parameter itself.
 */
#include "Canvas/UI/Widgets/buttons/OnOffButton.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimer.h"
#include "Canvas/UI/Widgets/common/StretchableBits.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "params/BoolParam.h"

#include <algorithm>
#include <utility>

namespace UI {

namespace {

const char* const kCaption = "Caption";
const char* const kDisabledBits = "Disabled Bits";
const char* const kDisabledBitsOff = "Disabled Bits (Off)";
const char* const kOnBits = "On Bits";
const char* const kOffBits = "Off Bits";
const char* const kOnBitsPressed = "On Bits Pressed";
const char* const kOffBitsPressed = "Off Bits Pressed";
const char* const kCaptionColorOn = "Caption Color (On)";
const char* const kCaptionColorOff = "Caption Color (Off)";
const char* const kDrawColorOverlay = "Draw Color Overlay";
const char* const kOverlayOnColor = "Overlay On Color";
const char* const kOverlayOffColor = "Overlay Off Color";
const char* const kInverted = "Inverted";
const char* const kClickableAreaExtension = "Clickable Area Extension";
const char* const kCaptionFont = "Caption Font";

// Without a pressed pulse image the pulse never fades out of sight.
constexpr int kUnpressedPulseFloor = 95;

} // namespace

OnOffButton::OnOffButton(Frame& frame, Window* parent, const String& name, Controller::BoolParam* param)
    : PixmapButton(frame, parent, name)
    , ParamView<bool>(*this, param) {
    refresh();

    // Enough for properties that are read afresh while drawing and have no cached copy to update.
    const auto repaint = [this] {
        invalidate();
    };
    watchStyledProperty<String>(*this, kCaption, "String", String(), repaint);
    const struct {
        const char* property;
        std::shared_ptr<Image>* slot;
    } images[] = {{kDisabledBits, &m_disabledImage},
                  {kDisabledBitsOff, &m_disabledOffImage},
                  {kOnBits, &m_onImage},
                  {kOffBits, &m_offImage},
                  {kOnBitsPressed, &m_onPressedImage},
                  {kOffBitsPressed, &m_offPressedImage}};
    for (const auto& image : images) {
        // The handler captures the property name and the slot pointer by value, because the table
        // is gone once the constructor returns. The slot points to a member, so it stays good for
        // the button's lifetime.
        watchStyledProperty<String>(
            *this, image.property, "Image", String(),
            [this, property = image.property, slot = image.slot] { loadImage(property, *slot); });
    }
    watchStyledProperty<checked_value<unsigned int>>(*this, kCaptionColorOn, "Checked Color", {},
                                                     &OnOffButton::captionColorOnChanged);
    watchStyledProperty<checked_value<unsigned int>>(*this, kCaptionColorOff, "Checked Color", {},
                                                     &OnOffButton::captionColorOffChanged);
    watchStyledProperty<bool>(*this, kDrawColorOverlay, "Bool", false, repaint);
    watchStyledProperty<unsigned int>(*this, kOverlayOnColor, "Color", 0u, repaint);
    watchStyledProperty<unsigned int>(*this, kOverlayOffColor, "Color", 0u, repaint);
    watchStyledProperty<bool>(*this, kInverted, "Bool", false, repaint);
    watchStyledProperty<unsigned int>(*this, kClickableAreaExtension, "UInt", 0u,
                                      [this] { resizeToClickableArea(); });
    bindStyledProperty(*this, kCaptionFont, "Checked UInt", m_captionFont, m_captionFont);

    clicked.connectM(&OnOffButton::onClicked, *this);
    altClicked.connectM(&OnOffButton::altClickedSlot, *this);
}

// Leaves the timer so that it does not keep a pointer to a dead client. If the timer died first,
// m_pulseTimer is already null.
OnOffButton::~OnOffButton() {
    if (m_pulseTimer && m_pulseRegistered)
        m_pulseTimer->removeClient(this);
}

// Leaves the old timer before taking the new one, then joins at once if the button is already on.
// Passing the current timer again changes nothing; null just detaches. The timer is not owned.
void OnOffButton::setPulseTimer(PulseOverlayTimer* timer) {
    if (timer == m_pulseTimer)
        return;
    if (m_pulseTimer && m_pulseRegistered)
        m_pulseTimer->removeClient(this);
    m_pulseRegistered = false;
    m_pulseTimer = timer;
    if (timer) {
        timer->destroyedSignal.connect(
            [this, timer] {
                // Connections to earlier timers are not cut here, so the death of a former timer
                // must not clear its successor.
                if (m_pulseTimer != timer)
                    return;
                m_pulseTimer = nullptr;
                m_pulseRegistered = false;
            },
            trackableInternals());
    }
    updatePulseRegistration();
    invalidate();
}

// The button is a client exactly while it is on. The flag pairs each addClient with one
// removeClient, so repeated calls with the same value neither add nor remove it twice.
void OnOffButton::updatePulseRegistration() {
    if (!m_pulseTimer)
        return;
    const bool on = isOn();
    if (on && !m_pulseRegistered) {
        m_pulseTimer->addClient(this, false);
        m_pulseRegistered = true;
    } else if (!on && m_pulseRegistered) {
        m_pulseTimer->removeClient(this);
        m_pulseRegistered = false;
    }
}

// The pressed image may be null: the normal image is then drawn while pressed too, but at
// pressedPosition, and the pulse alpha gets a lower limit.
void OnOffButton::setPulseImages(std::shared_ptr<Image> image, Point position,
                                 std::shared_ptr<Image> pressedImage, Point pressedPosition) {
    m_pulseImage = std::move(image);
    m_pulsePosition = position;
    m_pulsePressedImage = std::move(pressedImage);
    m_pulsePressedPosition = pressedPosition;
    invalidate();
}

// Takes ownership of all four. A null entry makes its state use the plain image instead.
void OnOffButton::setStretchableImages(std::unique_ptr<StretchableBits> on,
                                       std::unique_ptr<StretchableBits> onPressed,
                                       std::unique_ptr<StretchableBits> off,
                                       std::unique_ptr<StretchableBits> offPressed) {
    m_stretchedOn = std::move(on);
    m_stretchedOnPressed = std::move(onPressed);
    m_stretchedOff = std::move(off);
    m_stretchedOffPressed = std::move(offPressed);
    // Called directly to give the new pictures the current size; otherwise they would wait for the
    // next resize.
    geometryChanged();
    invalidate();
}

void OnOffButton::geometryChanged() {
    PixmapButton::geometryChanged();
    for (const std::unique_ptr<StretchableBits>* stretchable :
         {&m_stretchedOn, &m_stretchedOnPressed, &m_stretchedOff, &m_stretchedOffPressed}) {
        if (*stretchable)
            (*stretchable)->setSize(width(), height());
    }
}

// The pressed flag selects the pulse's image and position, so a pulse that is set needs a repaint.
void OnOffButton::pressedChanged(bool) {
    if (m_pulseImage)
        invalidate();
}

// The slot is recognised by its address: only the "Off Bits" image determines the button's size,
// and it must be stored before resizeToClickableArea measures it.
void OnOffButton::loadImage(const char* property, std::shared_ptr<Image>& slot) {
    slot = Image::create(getProperty<String>(property).valueOr(String("")));
    if (&slot == &m_offImage)
        resizeToClickableArea();
    invalidate();
}

// The extension is added once to each dimension, not once per side: a 40 by 20 off image with an
// extension of 6 gives 46 by 26. Without an off image the size stays as it is.
void OnOffButton::resizeToClickableArea() {
    const checked_value<unsigned int> extension = getProperty<unsigned int>(kClickableAreaExtension);
    if (extension.valid && m_offImage) {
        // Limited while still unsigned, as a huge value could turn negative when converted to int.
        // A negative image size counts as 0 below.
        const int e = int(std::min<unsigned int>(extension.value, 0xFFFF));
        setSize(std::max(m_offImage->width(), 0) + e, std::max(m_offImage->height(), 0) + e);
    }
    invalidate();
}

// One property sets both the normal and the pressed colour, so a later style change overwrites a
// separate pressed colour given through setCaptionColors.
void OnOffButton::captionColorOnChanged() {
    m_captionOn = m_captionOnPressed = getProperty<checked_value<unsigned int>>(kCaptionColorOn).valueOr({});
    invalidate();
}

void OnOffButton::captionColorOffChanged() {
    m_captionOff = m_captionOffPressed =
        getProperty<checked_value<unsigned int>>(kCaptionColorOff).valueOr({});
    invalidate();
}

void OnOffButton::setCaptionColors(std::uint32_t on, std::uint32_t off) {
    m_captionOn = m_captionOnPressed = on;
    m_captionOff = m_captionOffPressed = off;
    invalidate();
}

// An entry that is not valid makes draw use the window's own colour for that state.
void OnOffButton::setCaptionColors(checked_value<std::uint32_t> on, checked_value<std::uint32_t> onPressed,
                                   checked_value<std::uint32_t> off,
                                   checked_value<std::uint32_t> offPressed) {
    m_captionOn = on;
    m_captionOnPressed = onPressed;
    m_captionOff = off;
    m_captionOffPressed = offPressed;
    invalidate();
}

bool OnOffButton::isOn() const {
    return controller()->getValue();
}

// Listeners of toggled hear only of real changes, and they hear after the write, so isOn already
// gives them the new value.
void OnOffButton::setOn(bool on) {
    if (on == isOn())
        return;
    controller()->setValue(on);
    toggled.emit();
}

// Differs from isOn only while "Inverted" is set: a true parameter then shows the off picture.
bool OnOffButton::shownOn() const {
    return isOn() != getProperty<bool>(kInverted).valueOr(false);
}

// With m_toggleOnClick off, a click leaves the parameter alone. The undo text follows setOn
// because it names the new value: a click on a button that is off announces "On".
void OnOffButton::onClicked() {
    if (!m_toggleOnClick)
        return;
    setOn(!isOn());
    invalidate();
    announceUndoText();
}

// A valid m_altValue takes precedence over the controller's default.
void OnOffButton::altClickedSlot() {
    if (m_altValue.valid) {
        setOn(m_altValue.value);
        return;
    }
    // Read before the write, so that restoring a default the parameter already had announces
    // nothing.
    const bool before = isOn();
    controller()->setValue(controller()->getDefault());
    if (isOn() != before)
        announceUndoText();
}

void OnOffButton::announceUndoText() {
    announceUndo(*this, String(isOn() ? "On" : "Off"), false);
}

// Stored in the property that draw and accessibleValue both read, so the two agree.
void OnOffButton::setCaption(const String& caption) {
    setOwnProperty<String>(*this, kCaption, caption);
}

String OnOffButton::accessibleValue() {
    const String caption = getProperty<String>(kCaption).valueOr(String(""));
    return caption.isEmpty() ? getName() : caption;
}

// The off image and offset come before the on ones, the reverse of setCaptionColors and
// setStretchableImages; swapped arguments would still compile. Placement returns to 0, which
// centres the overlay, so placement 1 has to be chosen after this call.
void OnOffButton::setOverlayImages(std::shared_ptr<Image> off, std::shared_ptr<Image> on, Point offOffset,
                                   Point onOffset) {
    m_offOverlay = std::move(off);
    m_onOverlay = std::move(on);
    m_offOverlayOffset = offOffset;
    m_onOverlayOffset = onOffset;
    m_overlayPlacement = 0;
    invalidate();
}

// A stretchable picture wins over the plain image even if it renders nothing; the result is then
// null, not the plain image.
std::shared_ptr<Image> OnOffButton::stretchedOr(const std::unique_ptr<StretchableBits>& stretchable,
                                                const std::shared_ptr<Image>& image) {
    if (!stretchable)
        return image;
    // A fresh image each time: a tint stays on the image it was set on.
    const std::shared_ptr<DIBits> rendering = stretchable->getImage();
    return rendering ? std::make_shared<Image>(rendering) : nullptr;
}

// Without a "Disabled Bits" image a disabled button looks like an enabled one. With it, the
// separate off version is used only if it is loaded; otherwise both states share the one image.
// The result may be null.
std::shared_ptr<Image> OnOffButton::currentImage() {
    const bool on = shownOn();
    std::shared_ptr<Image> image;
    if (!isEnabled() && m_disabledImage)
        image = on || !m_disabledOffImage ? m_disabledImage : m_disabledOffImage;
    else if (on)
        image = isPressed ? stretchedOr(m_stretchedOnPressed, m_onPressedImage)
                          : stretchedOr(m_stretchedOn, m_onImage);
    else
        image = isPressed ? stretchedOr(m_stretchedOffPressed, m_offPressedImage)
                          : stretchedOr(m_stretchedOff, m_offImage);
    if (image && getProperty<bool>(kDrawColorOverlay).valueOr(false))
        image->setTintColor(getProperty<unsigned int>(on ? kOverlayOnColor : kOverlayOffColor).valueOr(0));
    return image;
}

// Placement 1 takes the offset as the position itself; otherwise it shifts the image from the
// centre. In a button 100 wide, an image 20 wide with offset 3 lands at 50 + 3 - 10 = 43. Without
// an image, position is left untouched.
std::shared_ptr<Image> OnOffButton::overlayImage(Point& position) {
    const bool on = isOn();
    const std::shared_ptr<Image>& image = on ? m_onOverlay : m_offOverlay;
    if (!image)
        return image;
    const Point offset = on ? m_onOverlayOffset : m_offOverlayOffset;
    if (m_overlayPlacement == 1) {
        position = offset;
    } else {
        position.x = width() / 2 + offset.x - image->width() / 2;
        position.y = height() / 2 + offset.y - image->height() / 2;
    }
    if (isPressed && shiftOverlayWhenPressed)
        ++position.y;
    return image;
}

void OnOffButton::draw(DrawContext& dc) {
    PixmapButton::draw(dc);
    const String caption = getProperty<String>(kCaption).valueOr(String(""));
    const Font* font = canvas().font(m_captionFont);
    if (!caption.isEmpty() && font) {
        const bool on = isOn();
        const checked_value<std::uint32_t>& chosen = on ? (isPressed ? m_captionOnPressed : m_captionOn)
                                                        : (isPressed ? m_captionOffPressed : m_captionOff);
        // Centred, then moved by the offset: in a width of 100, a text 60 wide with offset 2
        // starts at 22. Text wider than the button starts at a negative position and sticks out on
        // both sides.
        const int textWidth = font->textWidthScaled(caption, dc.scaleFactor());
        dc.drawText(*font,
                    Point{(width() - textWidth) / 2 + m_captionOffset.x,
                          (height() - font->lineHeight()) / 2 + m_captionOffset.y},
                    caption, chosen.valueOr(color()), drawAlpha());
    }
    drawPulse(dc);
}

// Draws nothing unless the button is on, has an image and a timer, and its phase is not 0. The on
// test comes before the timer is asked, as the button is a client only while on.
void OnOffButton::drawPulse(DrawContext& dc) {
    if (!isOn() || !m_pulseImage || !m_pulseTimer || m_pulseTimer->clientPhase(this) == 0)
        return;
    int alpha = m_pulseTimer->overlayAlpha(this);
    if (!m_pulsePressedImage)
        alpha = std::max(alpha, kUnpressedPulseFloor);
    const bool pressedPulse = isPressed && m_pulsePressedImage;
    const Image& image = pressedPulse ? *m_pulsePressedImage : *m_pulseImage;
    if (image.width() <= 0 || image.height() <= 0)
        return;
    const Point position = isPressed ? m_pulsePressedPosition : m_pulsePosition;
    // The button's own alpha lowers the pulse by what it lacks from 255: a pulse of 200 at draw
    // alpha 135 gives 80, and one of 95 would give -25, so it is held at 0.
    dc.drawImage(image, position, static_cast<std::uint8_t>(std::max(alpha + int(drawAlpha()) - 255, 0)));
}

// Registration comes before the repaint, so that drawPulse finds the button already joined when it
// asks the timer.
void OnOffButton::valueChanged(bool) {
    updatePulseRegistration();
    invalidate();
}

} // namespace UI
