/*
 * Represents one value of a parameter: the button is checked while the parameter equals its
 * number, and a click writes that number. The parameter's answer comes back through valueChanged,
 * which is also how a button loses its mark when another value is chosen. Painting uses an on and
 * an off picture with optional tints, or a plain square box when either picture is absent. The
 * text is a separate window in the parent, which the button places, shows, hides and dims along
 * with itself.
 */
#include "Canvas/UI/Widgets/buttons/RadioButton.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/EnumParam.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kButtonNumber = "ButtonNumber";
const char* const kButtonText = "ButtonText";
const char* const kIgnoreShiftClick = "Ignore Shift Click";
const char* const kRadioOnBits = "On Bits";
const char* const kRadioOffBits = "Off Bits";
const char* const kOverlayChecked = "Color Overlay Checked";
const char* const kOverlayUnchecked = "Color Overlay Unchecked";
const char* const kOverlaysToLabel = "Apply Color Overlays To Label";
const char* const kAutoSetLabelGeometry = "Auto Set Label Geometry";
const char* const kAutoSizeOnText = "Auto-size Ourselves Based On Text";
const char* const kOffHoverColor = "Off State Hover Color";
const char* const kOnHoverColor = "On State Hover Color";
const char* const kBitsOffset = "Bits Offset";

} // namespace

RadioButton::RadioButton(Frame& frame, Window* parent, const String& name, const String& label)
    : Button(frame, parent, name, MODE_DEFAULT)
    , ParamView<unsigned int>(*this, true) {
    // setUp has to run first: it creates the label window and registers the text property that the
    // next lines write to.
    setUp();
    if (!label.isEmpty()) {
        setOwnProperty<String>(*this, kButtonText, label);
        autoSizeToLabel();
    }
}

// The number and the parameter flag are set in the initialiser list because setUp already uses
// both to work out the first checked state.
RadioButton::RadioButton(Frame& frame, Window* parent, const String& name, Controller::EnumParam* param,
                         unsigned int buttonNumber)
    : Button(frame, parent, name, MODE_DEFAULT)
    , ParamView<unsigned int>(*this, param)
    , m_buttonNumber(buttonNumber)
    , m_hasParam(param != nullptr) {
    setUp();
}

// The label lives in the parent; it goes with the button (m_label) unless
// the parent got there first.
RadioButton::~RadioButton() = default;

void RadioButton::setUp() {
    setLayoutOrigin(LayoutCreated);
    // Made before the properties are registered, since their callbacks and the geometry code work
    // on this window.
    m_label.reset(new Text(frame(), parent(), String("RadioButton %1 Label Text").arg(getName()), String(""),
                           {}, InternalPart, {}, {}, {}, true));
    m_label->setLayoutOrigin(LayoutCreated);
    clicked.connectM(&RadioButton::select, *this);
    // The parameter view's one connection to the bound parameter drives
    // checked from now on (valueChanged), replaced on every bind.
    m_checked = m_hasParam && controller()->getValue() == m_buttonNumber;
    invalidate();
    stateRefreshed.emit();

    // A new number changes which value means checked, so the state is worked out again: with the
    // parameter at 2, going from number 1 to 2 checks the button.
    watchStyledProperty<unsigned int>(*this, kButtonNumber, "UInt", m_buttonNumber, [this] {
        m_buttonNumber = getProperty<unsigned int>(kButtonNumber).valueOr(0);
        m_checked = m_hasParam && controller()->getValue() == m_buttonNumber;
        invalidate();
    });
    // The text is forwarded to the label's own "Text" property; the size is then worked out again
    // because the label's width may differ.
    watchStyledProperty<String>(*this, kButtonText, "String", String(""), [this] {
        if (m_label)
            setOwnProperty<String>(*m_label, "Text", getProperty<String>(kButtonText).valueOr(String("")));
        autoSizeToLabel();
    });
    // Needs no callback, as leftButtonDown reads it at each press.
    addStyledProperty<bool>(*this, kIgnoreShiftClick, "Bool", false);
    watchStyledProperty<String>(*this, kRadioOnBits, "Image", String(""),
                                [this] { imageChanged(kRadioOnBits, m_onImage); });
    watchStyledProperty<String>(*this, kRadioOffBits, "Image", String(""),
                                [this] { imageChanged(kRadioOffBits, m_offImage); });
    addCheckedColor(kOverlayChecked, m_checkedOverlay);
    addCheckedColor(kOverlayUnchecked, m_uncheckedOverlay);
    bindStyledProperty(*this, kOverlaysToLabel, "Bool", m_overlaysToLabel, false, [this] { invalidate(); });
    // Switching this on places the label at once; switching it off leaves the label where it is.
    bindStyledProperty(*this, kAutoSetLabelGeometry, "Bool", m_autoSetLabelGeometry, true, [this] {
        if (m_autoSetLabelGeometry)
            geometryChanged();
        invalidate();
    });
    bindStyledProperty(*this, kAutoSizeOnText, "Bool", m_autoSize, true, [this] {
        if (m_autoSize)
            autoSizeToLabel();
        invalidate();
    });
    addCheckedColor(kOffHoverColor, m_offHoverColor);
    addCheckedColor(kOnHoverColor, m_onHoverColor);
    watchStyledProperty<Point>(*this, kBitsOffset, "Point", Point{}, [this] {
        const checked_value<Point> offset = getProperty<Point>(kBitsOffset);
        if (offset.valid)
            m_bitsOffset = offset.value;
        invalidate();
    });
    setWantsMouseMoves(true);
}

// The callback keeps a reference to the slot and the bare name pointer, so pass only a member of
// this button and a constant name. An invalid slot means "no colour", which keeps that case apart
// from the colour 0.
void RadioButton::addCheckedColor(const char* property, checked_value<std::uint32_t>& slot) {
    watchStyledProperty<checked_value<unsigned int>>(
        *this, property, "Checked Color", {}, [this, property, &slot] {
            const checked_value<unsigned int> value =
                getProperty<checked_value<unsigned int>>(property).valueOr({});
            slot = value.valid ? checked_value<std::uint32_t>(value.value) : checked_value<std::uint32_t>();
            invalidate();
        });
}

// An unset name changes nothing and an empty one clears the picture. A loaded picture can only
// enlarge the button: 20 by 20 with a picture of 16 by 24 becomes 20 by 24.
void RadioButton::imageChanged(const char* property, std::shared_ptr<Image>& slot) {
    const checked_value<String> name = getProperty<String>(property);
    if (!name.valid)
        return;
    if (name.value.isEmpty()) {
        slot.reset();
    } else {
        slot = Image::create(name.value);
        setSize(std::max(width(), slot->width()), std::max(height(), slot->height()));
    }
    invalidate();
}

// With a parameter, false does not uncheck: a choice is given up only when the parameter takes
// another value. Unlike select, this neither announces an undo text nor emits selected.
void RadioButton::setChecked(bool checked) {
    if (!m_hasParam) {
        m_checked = checked;
    } else if (checked) {
        controller()->setValue(m_buttonNumber);
        m_checked = true;
    }
    invalidate();
}

// Clicking the choice already in force does nothing, so it adds no second undo announcement.
void RadioButton::select() {
    if (m_checked)
        return;
    // The value must be written before the announcement, which reads it back from the parameter.
    // The selected signal comes last, when m_checked already holds the new state.
    controller()->setValue(m_buttonNumber);
    announceUndoText();
    m_checked = true;
    selected.emit();
    invalidate();
}

void RadioButton::announceUndoText() {
    const unsigned int value = controller()->getValue();
    // A value its parameter has no name for shows as its number.
    String valueText = controller()->getValueName(value);
    if (valueText.isEmpty())
        valueText = String::number(value);
    announceUndo(*this, valueText, true);
}

String RadioButton::labelText() const {
    return m_label ? m_label->text() : String("");
}

// Writes to the label window directly and not through "ButtonText", so it has to do the resizing
// that the property's callback would do.
void RadioButton::setLabelText(const String& text) {
    if (m_label)
        m_label->setText(text);
    autoSizeToLabel();
}

void RadioButton::setLabelYOffset(int offset) {
    m_labelYOffset = offset;
    autoSizeToLabel();
}

// Makes the button span box, gap and label, so a click on the text counts too. With height 14, a
// gap of 4 and a label of 60 by 14 it becomes 14 + 4 + 60 = 78 by 14. An empty label leaves the
// size alone.
void RadioButton::autoSizeToLabel() {
    geometryChanged();
    if (m_autoSize && m_label && !m_label->text().isEmpty())
        setSize(height() + m_labelGap + m_label->width(), m_label->height());
}

void RadioButton::geometryChanged() {
    if (!m_autoSetLabelGeometry || !m_label)
        return;
    // Parent coordinates. With top 30, height 14, a label 10 high and no extra offset, y = 30 + 1
    // + 7 - 5 = 33.
    const int h = height();
    const int y = rect().top + 1 + h / 2 - m_label->height() / 2 + m_labelYOffset;
    m_label->setGeometry(m_label->rect().left, y, m_label->width(), m_label->height());
    // Reads back the top set by the call before, so the two calls cannot be swapped. The label
    // starts after a square as wide as the button is high, the room for the box.
    m_label->setGeometry(rect().left + h + m_labelGap, m_label->rect().top, m_label->width(),
                         m_label->height());
}

void RadioButton::draw(DrawContext& dc) {
    if (m_onImage && m_offImage) {
        // A hover colour counts only when the overlay colour of the same state is set too; with no
        // overlay colour there is no tint at all.
        checked_value<std::uint32_t> tint;
        if (m_checked && m_checkedOverlay.valid)
            tint = m_hover && m_onHoverColor.valid ? m_onHoverColor : m_checkedOverlay;
        else if (!m_checked && m_uncheckedOverlay.valid)
            tint = m_hover && m_offHoverColor.valid ? m_offHoverColor : m_uncheckedOverlay;
        const std::shared_ptr<Image>& image = m_checked ? m_onImage : m_offImage;
        if (tint.valid) {
            image->setTintColor(tint.value);
            // The label takes the same tint at paint time, so its colour follows both the checked
            // state and the mouse.
            if (m_overlaysToLabel && m_label)
                m_label->setColor(tint.value);
        }
        if (image->width() > 0 && image->height() > 0)
            dc.drawImageRect(*image, image->bounds(), m_bitsOffset, drawAlpha());
    } else {
        // The box is a square of the button's height at its left end. The palette may supply the
        // three colours; the fallbacks are black with a light grey outline and mark.
        const int h = height();
        const std::uint32_t fill = paletteColor("RadioButtonFillColor").valueOr(0xFF000000u);
        const std::uint32_t outline = paletteColor("RadioButtonOutlineColor").valueOr(0xFFEEEEEEu);
        const std::uint32_t mark = paletteColor("RadioButtonSelectedColor").valueOr(0xFFEEEEEEu);
        dc.drawRect(Rect(0, h - 1, 0, h - 1), DrawContext::DrawMode::Fill, fill, std::uint8_t(fill >> 24));
        dc.drawRect(Rect(0, h - 1, 0, h - 1), DrawContext::DrawMode::Outline, outline,
                    std::uint8_t(outline >> 24));
        // The mark is inset by two pixels on each side: with height 14 the box covers 0 to 13 and
        // the mark 2 to 11, leaving one pixel of fill inside the outline.
        if (m_checked)
            dc.drawRect(Rect(2, h - 3, 2, h - 3), DrawContext::DrawMode::Fill, mark,
                        std::uint8_t(mark >> 24));
    }
    Window::draw(dc);
}

void RadioButton::shown() {
    if (m_label)
        m_label->show();
}

void RadioButton::hidden() {
    if (m_label)
        m_label->hide();
}

void RadioButton::enabledChanged(bool enabled) {
    Button::enabledChanged(enabled);
    if (m_label)
        m_label->applyAlpha(enabled ? 255 : disabledAlpha());
}

// Copies the button's alpha to the label, which is not drawn as part of the button.
void RadioButton::alphaChanged() {
    if (m_label)
        m_label->setAlphaProperty(propertyAlpha());
}

// With the property on, a press with Shift held is turned down here, before the base class can
// start a click.
bool RadioButton::leftButtonDown(Point point, std::uint32_t flags) {
    if (Native::PlatformSupport::current().isShiftKeyDown() &&
        getProperty<bool>(kIgnoreShiftClick).valueOr(false))
        return false;
    return Button::leftButtonDown(point, flags);
}

// The hover flag matters only to the tint chosen in draw, hence the repaint here and in
// mouseLeave.
void RadioButton::mouseEnter() {
    m_hover = true;
    invalidate();
}

void RadioButton::mouseLeave() {
    m_hover = false;
    invalidate();
}

// An empty range counts as having no parameter. From then on setChecked just stores the state, and
// valueChanged reports unchecked.
void RadioButton::paramChanged() {
    const value_range<unsigned int> range = controller()->getRange();
    if (range.isEmpty()) {
        m_hasParam = false;
        return;
    }
    m_hasParam = true;
}

void RadioButton::valueChanged(unsigned int value) {
    invalidate();
    m_checked = m_hasParam && value == m_buttonNumber;
    // Emitted after m_checked is updated, so a listener sees the new state. It fires on each call,
    // even when the checked state stays the same.
    stateRefreshed.emit();
}

} // namespace UI
