/*
 * Adapts the standard check box so that a child window paints it and the label's colour is chosen
 * here. The child asks checkState what to show, while value, pulse and colour changes all end in
 * updateFamilyLabelColor. Base handlers run first in the overrides that call them, so the settings
 * made here win. Some of these calls can come before the child or the label exists, hence the null
 * checks.
 */
#include "Canvas/UI/Tamsel/buttons/CheckBox.h"

#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"

#include "params/BoolParam.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

const char* const kWhiteStyle = "White Style";
constexpr std::uint8_t kDisabledCheckBoxAlpha = 119;

// Per channel: weight 0 gives `from`, 255 gives `to`, rounded between.
std::uint32_t blendTowards(std::uint32_t from, std::uint32_t to, std::uint8_t weight) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t a = (from >> shift) & 0xFFu;
        const std::uint32_t b = (to >> shift) & 0xFFu;
        // Adding 127 rounds to the nearest value: from 100 to 200 at weight 127 gives 38327 / 255,
        // which is 150. The alpha byte is blended like the others.
        result |= ((a * (255u - weight) + b * weight + 127u) / 255u) << shift;
    }
    return result;
}

} // namespace

CheckBox::CheckBox(Frame& frame, Window* parent, const String& name, const String& label,
                   Controller::BoolParam* param, bool inverted, bool whiteStyle, bool pulseLabel)
    : UI::CheckBox(frame, parent, name, label, param)
    , inverted(inverted)
    , pulseLabel(pulseLabel) {
    if (pulseLabel)
        setCheckedColor(color());
    // Has to exist before whiteStyleChanged runs, which uses it without a check.
    graphics = new CheckBoxGraphics(frame, this, name + " Graphics", *this);
    watchStyledProperty<bool>(*this, kWhiteStyle, "Bool", whiteStyle, &CheckBox::whiteStyleChanged);
    // The watch above is not asked to run its handler at the start, so the first style is applied
    // here.
    whiteStyleChanged();
    setGeometry(rect().left, rect().top, 100, whiteStyle ? 12 : 16);
    layoutLabel();
    m_labelFollowsColors = false;
    colorsRefreshed();
}

CheckBox::~CheckBox() = default;

void CheckBox::whiteStyleChanged() {
    graphics->setWhiteStyle(getProperty<bool>(kWhiteStyle).valueOr(false));
}

int CheckBox::checkState() {
    // Inverting swaps the two results, so a false value gives On. Mixed is never returned.
    return isChecked() != inverted ? On : Off;
}

void CheckBox::draw(DrawContext& dc) {
    // Goes straight to Window and so bypasses the standard check box's own painting.
    Window::draw(dc);
}

void CheckBox::enabledChanged(bool enabled) {
    UI::CheckBox::enabledChanged(enabled);
    // The label stays enabled: it fades with the box instead.
    if (UI::MultiText* text = label())
        text->setEnabled(true);
    const std::uint8_t alpha = enabled ? 255 : kDisabledCheckBoxAlpha;
    graphics->setAlphaProperty(alpha);
    graphics->boxBackground->setAlphaProperty(alpha);
    setAlphaProperty(alpha);
    // The label is a sibling and not a child, so it is given the alpha separately.
    if (UI::MultiText* text = label())
        text->setAlphaProperty(alpha);
}

void CheckBox::geometryChanged() {
    UI::MultiText* text = label();
    if (text && text->parent() != parent())
        text->reparent(parent());
    UI::CheckBox::geometryChanged();
    if (text) {
        // The label lives in the parent's coordinates, so the box's top is added. Adding 1 puts an
        // odd spare pixel above the text: top 20, height 16 and text height 13 give 22.
        const int y = rect().top + (height() - text->height() + 1) / 2;
        text->setGeometry(text->rect().left, y, text->width(), text->height());
    }
    if (graphics)
        graphics->setGeometry(0, 0, 15, 16);
}

void CheckBox::colorsRefreshed() {
    UI::CheckBox::colorsRefreshed();
    updateFamilyLabelColor();
}

void CheckBox::userChanged() {
    toggled.emit();
    // Reports the value and not the mark, so an inverted box announces "On" when its mark
    // disappears.
    announceUndo(*this, String(isChecked() ? "On" : "Off"), false);
}

void CheckBox::valueChanged(bool value) {
    UI::CheckBox::valueChanged(value);
    if (graphics)
        updateFamilyLabelColor();
}

void CheckBox::pulseChanged(int, std::uint8_t alpha) {
    // Stretches the upper half of the alpha range over the whole weight range: 127 gives 0, 190
    // gives 126 and 254 gives 254. For 255 the sum is 256, which would wrap to 0 without the
    // limit.
    pulseWeight = std::uint8_t(alpha < 127 ? 0 : std::min(2 * int(alpha) - 254, 255));
    updateFamilyLabelColor();
}

void CheckBox::updateFamilyLabelColor() {
    UI::MultiText* text = label();
    if (!text)
        return;
    const std::uint32_t labelColor = paletteColor("LabelTextColor").valueOr(0);
    if (pulseLabel && isChecked()) {
        const std::uint32_t teal = paletteColor("TealColor").valueOr(0);
        // While no pulse has set a weight, 255 shows the full teal.
        text->setColor(blendTowards(labelColor, teal, pulseWeight.valueOr(255)));
    } else {
        text->setColor(labelColor);
    }
}

} // namespace UI::Tamsel
