/*
 * Draws a box bound to a bool parameter and manages a separate text window as its label. Clicks on
 * either end in toggle, which sets the value through setChecked and then reports a user edit with
 * its undo text. Changes of the parameter come back through valueChanged, which refreshes the
 * label colour, the pulse and the drawing. The label colour depends on the value, the enabled
 * state, the optional checked colour and the pulse phase, so each change of these leads to
 * updateLabelColor. Layout runs from layoutLabel, which fits the sizes, to geometryChanged, which
 * places the label.
 */
#include "Canvas/UI/Widgets/buttons/CheckBox.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimer.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"

#include "params/BoolParam.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kCheckBoxLabel = "Label";
constexpr std::uint8_t kDisabledBoxAlpha = 68;

} // namespace

CheckBox::CheckBox(Frame& frame, Window* parent, const String& name, const String& label,
                   Controller::BoolParam* param, bool noAltReset)
    : Button(frame, parent, name, MODE_DEFAULT)
    , ParamView<bool>(*this, param) {
    setLayoutOrigin(LayoutCreated);
    watchStyledProperty<String>(*this, kCheckBoxLabel, "String", label, &CheckBox::labelChanged);

    // The label gets the check box's parent, not the check box, as its own parent. Position,
    // visibility, enabled state and alpha are therefore passed on to it by hand in the handlers
    // below.
    m_label.reset(new MultiText(frame, parent, String("CheckBox %1 Label Text").arg(name),
                                getProperty<String>(kCheckBoxLabel).valueOr(String("")), 0u, true,
                                JustifyCenter, InternalPart));
    m_label->setLineSpacing(-3);
    m_label->fitHeightToLines();
    m_label->setEnabled(true);

    setGeometry(rect().left, rect().top, 100, 10);
    m_label->clicked.connectM([this] { onLabelClicked(); }, *this);
    m_label->doubleClicked.connectM([this] { onLabelClicked(); }, *this);
    // The Button constructor has already connected executeCommand, so a named command runs before
    // the value flips.
    clicked.connectM(&CheckBox::toggle, *this);
    if (!noAltReset)
        altClicked.connectM(&CheckBox::resetToDefault, *this);
    refresh();
}

CheckBox::~CheckBox() {
    // The timer was given a plain pointer to this check box, so it must be told to drop it before
    // the object goes.
    if (m_pulseTimer && m_pulseRegistered)
        m_pulseTimer->removeClient(this);
}

void CheckBox::setPulseTimer(PulseOverlayTimer* timer) {
    if (timer == m_pulseTimer)
        return;
    // The old timer has to let go before its pointer is replaced. With the flags cleared,
    // updatePulse can then register afresh with the new one.
    if (m_pulseTimer && m_pulseRegistered)
        m_pulseTimer->removeClient(this);
    m_pulseRegistered = false;
    m_brightPhase = false;
    m_pulseTimer = timer;
    updatePulse();
}

void CheckBox::updatePulse() {
    if (!m_pulseTimer)
        return;
    // Pulsing needs a checked box, a checked colour and visibility, so a change in any of them has
    // to come back through updatePulse.
    const bool shouldPulse = param()->getValue() && m_checkedColor.valid && isVisibleUpTo(nullptr);
    if (shouldPulse && !m_pulseRegistered) {
        m_pulseTimer->addClient(this, true);
        // The phase starts from the timer's current alpha, read after registering. Below 128
        // counts as bright, the same limit pulseChanged uses: 127 is bright, 128 is not.
        m_brightPhase = m_pulseTimer->overlayAlpha(this) < 128;
        m_pulseRegistered = true;
    } else if (!shouldPulse && m_pulseRegistered) {
        m_pulseTimer->removeClient(this);
        m_pulseRegistered = false;
        m_brightPhase = false;
    }
    updateLabelColor();
    labelColorUpdated();
    invalidate();
}

bool CheckBox::isChecked() const {
    return param()->getValue();
}

void CheckBox::setChecked(bool checked) {
    if (checked == isChecked())
        return;
    controller()->setValue(checked);
    checkedChanged.emit();
}

void CheckBox::setCheckedColor(checked_value<std::uint32_t> color) {
    // Two absent colours count as equal whatever their value fields hold.
    if (color.valid == m_checkedColor.valid && (!color.valid || color.value == m_checkedColor.value))
        return;
    m_checkedColor = color;
    updatePulse();
    updateLabelColor();
    labelColorUpdated();
    invalidate();
}

void CheckBox::toggle() {
    setChecked(!param()->getValue());
    invalidate();
    userChanged();
}

void CheckBox::resetToDefault() {
    const bool before = param()->getValue();
    setChecked(param()->getDefault());
    // Resetting a box that already has its default value is not a user edit and adds no undo text.
    if (param()->getValue() != before)
        userChanged();
}

void CheckBox::onLabelClicked() {
    // The label receives its own clicks, so the disabled test, the Alt reset and the focus are
    // repeated here instead of coming from Button.
    if (!isEnabled())
        return;
    if (Native::PlatformSupport::current().isAltKeyDown()) {
        resetToDefault();
        return;
    }
    if (takeFocusOnPress)
        frame().setFocusWindow(this);
    toggle();
}

void CheckBox::userChanged() {
    userToggled.emit();
    publishUndoDescription();
}

void CheckBox::publishUndoDescription() {
    announceUndo(*this, String(param()->getValue() ? "On" : "Off"), false);
}

void CheckBox::labelChanged() {
    if (m_label)
        m_label->setText(getProperty<String>(kCheckBoxLabel).valueOr(String("")));
    layoutLabel();
}

void CheckBox::layoutLabel() {
    if (!m_label)
        return;
    m_label->fitWidthToLines();
    m_label->fitHeightToLines();
    // The width covers box, gap and text: a height of 10, a gap of 4 and a label of 50 give 64.
    // Without text only the square box remains. A centred label leaves the window's size alone.
    if (!m_labelCentred) {
        const int h = height();
        if (m_label->text().isEmpty())
            setSize(h, h);
        else
            setSize(h + m_labelGap + m_label->width(), h);
    }
    geometryChanged();
}

void CheckBox::geometryChanged() {
    if (!m_label)
        return;
    const int h = height();
    // Centres the label vertically on the box: with top 20, height 10, label height 12 and no
    // offset, the label starts at 20 + 1 + 5 - 6 = 20.
    const int labelY = rect().top + 1 + h / 2 - m_label->height() / 2 + m_labelOffset.y;
    m_label->setGeometry(m_label->rect().left, labelY, m_label->width(), m_label->height());
    int labelX;
    if (m_labelCentred) {
        // The width must be fitted first, because the centring uses it: left 100, width 80 and a
        // label of 50 put the label at 115 before the offset.
        m_label->fitWidthToLines();
        labelX = rect().left + (width() - m_label->width()) / 2 + m_labelOffset.x;
    } else {
        labelX = rect().left + h + m_labelGap + m_labelOffset.x;
    }
    m_label->setGeometry(labelX, m_label->rect().top, m_label->width(), m_label->height());
    // Clicks where the check box covers its label go to the check box.
    bringAbove(m_label);
}

Rect CheckBox::focusRect() {
    Rect area = frameRect();
    // A label of several lines can be taller than the box, so the focus rectangle takes its
    // vertical extent from the label, drawn in by 2 at each end.
    if (m_label && m_label->lineCount() > 1) {
        const Rect label = m_label->frameRect();
        area.top = label.top + 2;
        area.bottom = label.bottom - 2;
    }
    return area;
}

void CheckBox::updateLabelColor() {
    if (!m_labelFollowsColors || !m_label)
        return;
    // While pulsing, the label alternates between the checked colour and the normal one. Otherwise
    // the pulse colour is left invalid, and the choice below falls back to the plain checked
    // colour.
    if (m_checkedColor.valid && m_pulseRegistered)
        m_pulseLabelColor = m_brightPhase ? m_checkedColor.value : color();
    else
        m_pulseLabelColor = {};
    if (param()->getValue() && isEnabled() && m_checkedColor.valid)
        m_label->setColor(m_pulseLabelColor.valid ? m_pulseLabelColor.value : m_checkedColor.value);
    else
        m_label->setColor(color());
}

void CheckBox::pulseChanged(int phase, std::uint8_t alpha) {
    if (phase == 0)
        return;
    // Only crossing the limit causes a repaint: starting from the dark phase, alphas of 200, 140
    // and 100 repaint once, at 100.
    const bool bright = alpha < 128;
    if (m_pulseRegistered && m_brightPhase == bright)
        return;
    m_brightPhase = bright;
    m_pulseRegistered = true;
    updateLabelColor();
    labelColorUpdated();
    invalidate();
}

void CheckBox::draw(DrawContext& dc) {
    const int h = height();
    const std::uint8_t a = isEnabled() ? drawAlpha() : kDisabledBoxAlpha;
    dc.drawRect(Rect(0, h - 1, 0, h - 1), DrawContext::DrawMode::Outline, color(), a);
    // With a height of 10 the outline runs from 0 to 9 and the mark from 2 to 7, leaving a
    // one-pixel gap between them.
    if (param()->getValue())
        dc.drawRect(Rect(2, h - 3, 2, h - 3), DrawContext::DrawMode::Fill, color(), a);
    Window::draw(dc);
}

void CheckBox::shown() {
    if (m_label)
        m_label->show();
    updatePulse();
}

void CheckBox::hidden() {
    if (m_label)
        m_label->hide();
    // Visibility is one of the pulse conditions, so hiding can end the registration and showing
    // can start it again.
    updatePulse();
}

void CheckBox::enabledChanged(bool enabled) {
    if (m_label)
        m_label->setEnabled(enabled);
    updateLabelColor();
    Button::enabledChanged(enabled);
}

void CheckBox::colorChanged() {
    updateLabelColor();
}

void CheckBox::alphaChanged() {
    if (m_label)
        m_label->setAlphaProperty(propertyAlpha());
}

void CheckBox::scaleChanged() {
    layoutLabel();
}

// Runs for changes of the parameter from whatever source, so it only refreshes the look and emits
// neither checkedChanged nor userToggled.
void CheckBox::valueChanged(bool) {
    updateLabelColor();
    updatePulse();
    invalidate();
}

SimpleCheckBox::SimpleCheckBox(Frame& frame, Window* parent, const String& name, const String& label)
    : CheckBox(frame, parent, name, label, nullptr, false) {}

void SimpleCheckBox::draw(DrawContext& dc) {
    const int h = height();
    // Computed as int and clamped, because 200 + 80 would wrap in eight bits. A disabled box with
    // a draw alpha of 100 gets an outline of 180, and its mark, 100 stronger, stops at 255.
    const int a = std::clamp(int(drawAlpha()) + (isEnabled() ? 0 : 80), 0, 255);
    dc.drawRect(Rect(0, h - 1, 0, h - 1), DrawContext::DrawMode::Outline, color(), std::uint8_t(a));
    if (param()->getValue())
        dc.drawRect(Rect(1, h - 2, 1, h - 2), DrawContext::DrawMode::Fill, color(),
                    std::uint8_t(std::min(a + 100, 255)));
    Window::draw(dc);
}

std::uint32_t CheckBox::accessibleStateBits() {
    return isChecked() ? std::uint32_t(Accessible::StateChecked) : Button::accessibleStateBits();
}

bool CheckBox::setAccessibleValueFromText(const String& text) {
    // Accepts "true" and "false" in any letter case; other text changes nothing. The value goes
    // through setChecked, so no undo text is published.
    const String word = text.toLower();
    if (word != String("true") && word != String("false"))
        return false;
    setChecked(word == String("true"));
    return true;
}

} // namespace UI
