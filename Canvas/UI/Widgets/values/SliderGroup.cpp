/*
 * Ties a float parameter to a slider, its readout and its labels, in both directions. User input
 * (thumb moves, fine drags, wheel, keys, typed text, paste) is turned into a value and goes
 * through applyValue, the one place here that writes the parameter. onParamValueChanged runs the
 * other way and brings thumb, marker and readout in line with the parameter. positionToValue and
 * valueToPosition hold the mapping between the two. connectSlider wires an existing slider to the
 * group and clears m_slider when the slider dies, which is why methods test it for null.
 */
#include "Canvas/UI/Widgets/values/SliderGroup.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/popups/Menu.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include "params/EnumParam.h"
#include "params/FloatParam.h"
#include "params/SliderScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UI {

namespace {

// These strings are the keys under which properties are registered, read and set, so
// setupProperties and the accessors have to share the same constants.
const char* const kLabelFont = "Label Font";
const char* const kUnitLabelFont = "Unit Label Font";
const char* const kLabelXOffset = "Label X Offset";
const char* const kLabelYOffset = "Label Y Offset";
const char* const kReadoutXOffset = "Readout X Offset";
const char* const kReadoutYOffset = "Readout Y Offset";
const char* const kUnitLabelXOffset = "Unit Label X Offset";
const char* const kUnitLabelYOffset = "Unit Label Y Offset";
const char* const kOrientation = "Orientation";
const char* const kScaleType = "Scale Type";
const char* const kInverseRatioPercent = "Inverse Ratio Percent";
const char* const kInlineEditPrecision = "Inline Edit Decimal Precision";
const char* const kFixedKeyAdjustDelta = "Fixed Key Adjust Delta";
const char* const kSnapToInteger = "Snap To Integer";
const char* const kReadoutEnumController = "Readout Enum Controller";
const char* const kGroupLabelColor = "Label Color";
const char* const kUnitLabelColor = "Unit Label Color";
const char* const kAutoReadoutDecimals = "Auto-adjust Readout Decimals";
const char* const kNumReadoutDecimals = "Num Readout Decimals";

// The metric indices of a layout, in order.
const char* const kMetricProperties[] = {kLabelXOffset,   kLabelYOffset,     kReadoutXOffset,
                                         kReadoutYOffset, kUnitLabelXOffset, kUnitLabelYOffset};

// Bits of the mouse flags: the Shift bit is tested by leftButtonDown and mouseWheel, the Ctrl bit
// by mouseWheel alone.
constexpr std::uint32_t kGroupCtrl = 0x08;
constexpr std::uint32_t kGroupShift = 0x10;
constexpr std::uint8_t kGroupDisabledLabelAlpha = 90;

bool differs(float a, float b) {
    // A NaN on either side counts as a change.
    return !(a == b);
}

// A NaN value passes through unchanged, because both comparisons are false for it; applyValue
// drops it later.
float clampInto(float value, value_range<float> range) {
    if (range.min > value)
        return range.min;
    // The argument order matters: std::min returns its first argument when the comparison fails,
    // so swapping the two would turn a NaN into range.max.
    return std::min(value, range.max);
}

float powerOfTen(int exponent) {
    return static_cast<float>(std::pow(10.0, exponent));
}

} // namespace

// The list is a function-local static, built on the first call, so the returned reference stays
// valid for later callers.
const std::vector<String>& defaultFontNames() {
    static const std::vector<String> names = {"DEFAULTFONT_NORMAL",
                                              "DEFAULTFONT_SMALL",
                                              "DEFAULTFONT_SMALLER",
                                              "DEFAULTFONT_TINY",
                                              "DEFAULTFONT_LARGE",
                                              "DEFAULTFONT_LARGER",
                                              "DEFAULTFONT_EVEN_LARGER",
                                              "DEFAULTFONT_HUGE",
                                              "DEFAULTFONT_SUPER_HUGE",
                                              "DEFAULTFONT_NORMAL_ITALIC",
                                              "DEFAULTFONT_NORMAL_BOLD",
                                              "DEFAULTFONT_LARGER_BOLD",
                                              "DEFAULTFONT_NORMAL_UNDERLINE",
                                              "DEFAULTFONT_NARROW",
                                              "DEFAULTFONT_UNICODE",
                                              "DEFAULTFONT_UNICODE_ITALIC",
                                              "DEFAULTFONT_MONOSPACE"};
    return names;
}

SliderGroup::SliderGroup(Frame& frame, Window* parent, const String& name, const String&, int orientation,
                         Controller::FloatParam* param)
    : SliderGroupBase(frame, parent, name, param) {
    setupProperties(orientation);
}

SliderGroup::~SliderGroup() {
    // Deleted while the group is whole: the slider's destruction signal
    // clears m_slider.
    delete m_slider;
    m_unitLabel.reset();
    m_secondLabel.reset();
    m_label.reset();
}

// The group owns the label from here on; the part it held before is given up by reset. The other
// two label setters work the same way.
void SliderGroup::setLabel(Text* label) {
    m_label.reset(label);
}

void SliderGroup::setSecondLabel(Text* label) {
    m_secondLabel.reset(label);
}

void SliderGroup::setUnitLabel(Text* label) {
    m_unitLabel.reset(label);
}

void SliderGroup::deleteSecondLabel() {
    m_secondLabel.reset();
}

// Registers the styled properties and their reactions. The bind calls keep a member equal to the
// property, the watch calls only run a callback. Callbacks check their child for null, since no
// slider or label is created here.
void SliderGroup::setupProperties(int orientation) {
    setLayoutSize(Rect(0, 49, 0, 49));
    setLayoutOrigin(LayoutCreated);

    const auto repaint = [this] {
        invalidate();
    };
    watchStyledProperty<DefaultFont>(*this, kLabelFont, {"Font", defaultFontNames()}, DEFAULTFONT_NORMAL,
                                     &SliderGroup::labelFontChanged);
    watchStyledProperty<DefaultFont>(*this, kUnitLabelFont, "Font", DEFAULTFONT_NORMAL,
                                     [this](DefaultFont font) {
                                         if (m_unitLabel)
                                             m_unitLabel->setFont(static_cast<unsigned int>(font));
                                         invalidate();
                                     });
    bindStyledProperty(*this, kLabelXOffset, "Int", m_labelOffset.x, 0, &SliderGroup::geometryChanged);
    bindStyledProperty(*this, kLabelYOffset, "Int", m_labelOffset.y, 0, &SliderGroup::geometryChanged);
    // The readout offsets live in the slider, not in a member of the group, so they are passed on
    // and are lost on a group that has no slider at that moment.
    watchStyledProperty<int>(*this, kReadoutXOffset, "Int", 0, [this](int x) {
        if (m_slider)
            m_slider->setReadoutOffsetX(x);
    });
    watchStyledProperty<int>(*this, kReadoutYOffset, "Int", 0, [this](int y) {
        if (m_slider)
            m_slider->setReadoutOffsetY(y);
    });
    bindStyledProperty(*this, kUnitLabelXOffset, "Int", m_unitLabelOffset.x, 0,
                       &SliderGroup::geometryChanged);
    bindStyledProperty(*this, kUnitLabelYOffset, "Int", m_unitLabelOffset.y, 0,
                       &SliderGroup::geometryChanged);
    // The constructor's orientation is only the default of this property; a style or an own value
    // can replace it.
    watchStyledProperty<Orientation>(*this, kOrientation, {"Orientation", {"Horizontal", "Vertical"}},
                                     static_cast<Orientation>(orientation),
                                     &SliderGroup::orientationPropertyChanged);
    // A new scale leaves the parameter's value alone and gives it another place on the track, so
    // thumb and marker are worked out again.
    watchStyledProperty<SliderScaleType>(*this, kScaleType,
                                         {"Scale Type",
                                          {"Linear", "Log", "Ratio - Linear", "Ratio - Log", "Square Root",
                                           "Cube Root", "Quartic Root", "Mirrored Log"}},
                                         SliderScaleType::Linear, [this] {
                                             onScaleChanged();
                                             syncSliderPosition();
                                             updateSliderMarker();
                                         });
    watchStyledProperty<float>(*this, kInverseRatioPercent, "Float", 50.0f, [this] {
        syncSliderPosition();
        updateSliderMarker();
    });
    watchStyledProperty<unsigned int>(*this, kInlineEditPrecision, "UInt", 0u, [this] {
        inlineEditDecimals = getProperty<unsigned int>(kInlineEditPrecision);
    });
    addStyledProperty<checked_value<float>>(*this, kFixedKeyAdjustDelta, "Checked Float",
                                            checked_value<float>{});
    bindStyledProperty(*this, kSnapToInteger, "Bool", m_snapToInteger, false);
    watchStyledProperty<String>(*this, kReadoutEnumController, "KeyPath", String(""),
                                &SliderGroup::readoutEnumControllerChanged);
    watchStyledProperty<unsigned int>(*this, kGroupLabelColor, "Color", 0xFFFFFFFFu,
                                      &SliderGroup::onLabelColorChanged);
    watchStyledProperty<unsigned int>(*this, kUnitLabelColor, "Color", 0u, [this](unsigned int color) {
        if (m_unitLabel)
            m_unitLabel->setColor(color);
        invalidate();
    });
    bindStyledProperty(*this, kAutoReadoutDecimals, "Bool", m_autoReadoutDecimals, false, repaint);
    // The count is capped before the cast because a huge unsigned value would otherwise turn into
    // a negative int. updateReadout has its own limit of 25 decimals.
    watchStyledProperty<unsigned int>(*this, kNumReadoutDecimals, "UInt", 1u, [this](unsigned int decimals) {
        m_readoutDecimals =
            static_cast<int>(std::min<unsigned int>(decimals, std::numeric_limits<int>::max()));
        updateReadout();
        invalidate();
    });
    refresh();
}

// The main and the second label share one font property; the unit label has its own, watched in
// setupProperties.
void SliderGroup::labelFontChanged() {
    const auto font = static_cast<unsigned int>(getProperty<DefaultFont>(kLabelFont).valueOr({}));
    if (m_label)
        m_label->setFont(font);
    if (m_secondLabel)
        m_secondLabel->setFont(font);
    invalidate();
}

// The slider turns first, because adoptSliderSizeLocks reads its sizes and locks. The saved size
// is restored after that, and geometryChanged then places the unit label against the resulting
// rectangle.
void SliderGroup::orientationPropertyChanged() {
    if (!m_slider)
        return;
    m_slider->setOrientation(getProperty<Orientation>(kOrientation).valueOr(Horizontal));
    adoptSliderSizeLocks();
    restoreSavedSize();
    geometryChanged();
}

// Finds the enum parameter whose value names replace the numeric readout. The pointer is cleared
// first, so an empty path or an object of another type falls back to numbers instead of keeping
// the former controller.
void SliderGroup::readoutEnumControllerChanged() {
    m_enumReadoutController = nullptr;
    const String path = getProperty<String>(kReadoutEnumController).valueOr(String(""));
    if (!path.isEmpty()) {
        const boost::any found = frame().valueForKeyPath(path);
        // The pointer form of any_cast gives null on a type mismatch, where the reference form
        // would throw.
        if (Controller::EnumParam* const* param = boost::any_cast<Controller::EnumParam*>(&found))
            m_enumReadoutController = *param;
    }
    updateReadout();
}

// Small operations.

void SliderGroup::setLabelOffset(int x, int y) {
    // The member is only compared here. Setting the property updates it through the binding made
    // in setupProperties, which also triggers geometryChanged.
    if (x == m_labelOffset.x && y == m_labelOffset.y)
        return;
    setOwnProperty<int>(*this, kLabelXOffset, x);
    setOwnProperty<int>(*this, kLabelYOffset, y);
}

void SliderGroup::setUnitLabelOffset(int x, int y) {
    if (x == m_unitLabelOffset.x && y == m_unitLabelOffset.y)
        return;
    setOwnProperty<int>(*this, kUnitLabelXOffset, x);
    setOwnProperty<int>(*this, kUnitLabelYOffset, y);
}

void SliderGroup::setUnitLabelText(const String& text) {
    if (!m_unitLabel)
        return;
    m_unitLabel->setText(text);
    invalidate();
}

void SliderGroup::setReadoutDecimals(int decimals) {
    m_readoutDecimals = decimals;
    updateReadout();
}

void SliderGroup::setMaxAutoDecimals(int decimals) {
    if (decimals == m_maxAutoDecimals)
        return;
    m_maxAutoDecimals = decimals;
    updateReadout();
}

// Gives position 0 a value of its own and a text to show for it, whatever the scale would yield
// there. Neither thumb nor readout is refreshed by this call.
void SliderGroup::setMinimumEndValue(checked_value<float> value, const String& text) {
    m_minimumEndValue = value;
    m_minimumEndText = text;
}

SliderScaleType SliderGroup::scaleType() const {
    return getProperty<SliderScaleType>(kScaleType).valueOr(SliderScaleType::Linear);
}

bool SliderGroup::isRatioScale() const {
    const SliderScaleType type = scaleType();
    return type == SliderScaleType::RatioLinear || type == SliderScaleType::RatioLog;
}

float SliderGroup::inverseRatioPercent() const {
    return getProperty<float>(kInverseRatioPercent).valueOr(0.0f);
}

int SliderGroup::sliderOrientation() const {
    return m_slider ? m_slider->orientation() : 0;
}

// A dimension the slider has locked becomes the group's size in that direction; one it leaves free
// is unlocked on the group too.
void SliderGroup::adoptSliderSizeLocks() {
    if (!m_slider)
        return;
    if (m_slider->heightLocked())
        setHeight(m_slider->height());
    else
        setHeightLocked(false);
    if (m_slider->widthLocked())
        setWidth(m_slider->width());
    else
        setWidthLocked(false);
}

float SliderGroup::currentValue() const {
    return param()->getValue();
}

value_range<float> SliderGroup::valueRange() {
    return param()->getRange();
}

Window* SliderGroup::controlWindow() {
    return m_slider;
}

Window* SliderGroup::focusProxy() {
    return m_slider;
}

void SliderGroup::focusSlider() {
    if (m_slider)
        frame().setFocusWindow(m_slider);
}

// Value mapping.

float SliderGroup::snapValue(float value) const {
    // Adding or subtracting a half and cutting off the fraction rounds halves away from zero: 2.5
    // becomes 3 and -2.5 becomes -3.
    if (m_snapToInteger) {
        const float shifted = value >= 0.0f ? value + 0.5f : value - 0.5f;
        // Outside the int range the value is already whole.
        if (std::fabs(shifted) < 2147483648.0f)
            value = static_cast<float>(static_cast<int>(shifted));
    }
    // Rounds to the nearest multiple of the quantum: with 0.25, a value of 0.6 gives r = 2.4, cut
    // from 2.9 to 2, and so 0.5. A quantum of 0 means no snapping and would otherwise divide by
    // zero.
    if (snapQuantum.valid && snapQuantum.value != 0.0) {
        const double r = static_cast<double>(value) / snapQuantum.value;
        value =
            static_cast<float>((r >= 0.0 ? std::trunc(r + 0.5) : std::trunc(r - 0.5)) * snapQuantum.value);
    }
    return value;
}

// Maps a thumb position to a value through the scale, then clamps, then snaps. The end value for
// position 0 is returned before any of that, so it may lie outside the parameter's range.
float SliderGroup::positionToValue(unsigned int position) {
    const value_range<float> range = valueRange();
    if (!m_slider)
        return range.min;
    if (m_minimumEndValue.valid && position == 0)
        return m_minimumEndValue.value;
    // Written as a negation so that a NaN range end is caught together with a reversed range.
    if (!(range.max >= range.min))
        return range.min;
    const float v = SliderScale::indexToValue(scaleType(), position, inverseRatioPercent(),
                                              value_range<unsigned int>{0u, m_slider->maximum()}, range);
    return snapValue(clampInto(v, range));
}

// The counterpart of positionToValue. Without a slider there is no track length to map to, so the
// range minimum itself, limited to what an unsigned can hold, is the answer.
unsigned int SliderGroup::valueToPosition(float value) {
    if (!m_slider) {
        // Clamped to 0 first: a negative minimum (-96 dB) has no unsigned form.
        const float minimum = valueRange().min;
        if (!(minimum > 0.0f))
            return 0;
        return minimum >= 4294967296.0f ? std::numeric_limits<unsigned int>::max()
                                        : static_cast<unsigned int>(minimum);
    }
    // An exact match, tested before the scale sees the value, so the end value leads back to the
    // position it came from.
    if (m_minimumEndValue.valid && value == m_minimumEndValue.value)
        return 0;
    const unsigned int p =
        SliderScale::valueToIndex(scaleType(), value, inverseRatioPercent(),
                                  value_range<unsigned int>{0u, m_slider->maximum()}, valueRange());
    return std::min(p, m_slider->maximum());
}

// Setting values.

void SliderGroup::applyValue(float value) {
    // This test has to come first, because differs counts a NaN as a change and would let it
    // through.
    if (std::isnan(value))
        return;
    if (!differs(value, currentValue()))
        return;
    param()->setValue(value);
    valueEdited.emit();
}

void SliderGroup::rememberValue() {
    m_previousValue = currentValue();
}

void SliderGroup::beginGesture() {
    grab();
}

void SliderGroup::endGesture() {
    releaseGrab();
}

// The path from parameter to screen: the thumb moves without reporting back, then marker and
// readout follow.
void SliderGroup::onParamValueChanged() {
    if (!m_slider)
        return;
    syncSliderPosition();
    updateSliderMarker();
    updateReadout();
}

void SliderGroup::syncSliderPosition() {
    if (!m_slider)
        return;
    const unsigned int p = valueToPosition(currentValue());
    if (m_slider->position() == p)
        return;
    // With snapping of typed values on, several positions can stand for one value. The thumb then
    // stays where it is instead of jumping to the position computed from the snapped value.
    if (snapTypedValues && positionToValue(m_slider->position()) == positionToValue(p))
        return;
    // Moving the slider from the parameter side must not come back as a
    // user move.
    const bool blockedHere = !m_sliderBlocked;
    // Only the call that set the block lifts it. A nested call finds m_sliderBlocked already true
    // and leaves the connection blocked for the outer one.
    if (blockedHere) {
        m_sliderConnection.block();
        m_sliderBlocked = true;
    }
    m_slider->setPosition(p);
    if (blockedHere) {
        m_sliderConnection.unblock();
        m_sliderBlocked = false;
    }
}

// Readout.

int SliderGroup::autoDecimals(float value, int decimals) {
    const value_range<float> range = valueRange();
    const float M = std::max(std::fabs(range.max), std::fabs(range.min));
    float m = 1e-5f;
    // Bounded: an infinite range end would never stop the loop.
    for (int i = 0; i < 64 && M > m; ++i)
        m = m * 10.0f;
    m = m * 0.1f;
    const float u = std::fabs(value);
    // The slight increase lets a value that is a rounding error below a power of ten count as
    // having reached it.
    const float w = u * 1.00001f;
    int d = decimals;
    if (m * 0.001f > w)
        d += 4;
    else if (m * 0.01f > w)
        d += 3;
    else if (m * 0.1f > w)
        d += 2;
    else if (m > w)
        d += 1;
    d = std::min(d, m_maxAutoDecimals);
    // Zero lies below each threshold above and would get the most decimals; it and values next to
    // it are shown with none.
    if (static_cast<double>(u) < 1e-5)
        d = 0;
    return d;
}

// On a ratio scale a value between 0 and 1 is shown as its inverse in brackets: 0.25 appears as 4
// in brackets. onValueTextEntered reads the same notation back.
String SliderGroup::formatReadout(float v) {
    int d = m_readoutDecimals;
    String text;
    if (isRatioScale()) {
        // Only a ratio above 0 has an inverse to show.
        if (v >= 1.0f || v <= 0.0f)
            text = String("%1").arg(v, std::max(d, 0));
        else
            text = String("(%1)").arg(1.0f / v, std::max(d, 0));
    } else {
        if (m_autoReadoutDecimals)
            d = autoDecimals(v, d);
        text = String("%1").arg(v, std::max(d, 0));
    }
    // A value such as -0.04 shown with one decimal comes out as a negative zero; the sign is cut
    // off so that it reads as plain zero.
    const String negativeZero = String("-0") + String::decimalSeparator() + "0";
    if (text == negativeZero)
        text = text.mid(1);
    if (showPlusSign && v > 0.0f)
        text = String("+") + text;
    return text;
}

// Chooses the readout text in order of priority: enum name, text of the minimum end value,
// formatted number. The inline edit text is set first, because the later branches return early.
void SliderGroup::updateReadout() {
    if (!m_slider)
        return;
    const float v = currentValue();
    if (inlineEditDecimals.valid)
        m_slider->setInlineEditText(
            String("%1").arg(v, static_cast<int>(std::min(inlineEditDecimals.value, 99u))));
    if (m_enumReadoutController) {
        // The float is rounded to the nearest whole number before it serves as an index, so 1.9999
        // names entry 2 and not entry 1.
        const float rounded = std::trunc(v >= 0.0f ? v + 0.5f : v - 0.5f);
        // Clamped to 0 first: a negative value names no index.
        const unsigned int index = !(rounded > 0.0f)          ? 0u
                                   : rounded >= 4294967296.0f ? std::numeric_limits<unsigned int>::max()
                                                              : static_cast<unsigned int>(rounded);
        const String name = m_enumReadoutController->getValueName(index);
        m_slider->setReadoutText(name);
        m_slider->setInlineEditText(name);
        return;
    }
    // The end text replaces the readout only; the inline edit keeps the number set above.
    if (m_minimumEndValue.valid && v == m_minimumEndValue.value && !m_minimumEndText.isEmpty()) {
        m_slider->setReadoutText(m_minimumEndText);
        return;
    }
    // Beyond 25 decimals no new text is made and the readout keeps the one it had.
    if (m_readoutDecimals > 25)
        return;
    m_slider->setReadoutText(formatReadout(v));
}

// The announcement uses the visible readout's text, so that it matches what the user sees, enum
// names included; otherwise it falls back to the plain number.
void SliderGroup::announceUndoText() {
    String value = String("%1").arg(currentValue(), std::max(m_readoutDecimals, 0));
    if (m_slider && m_slider->isReadoutVisible())
        value = m_slider->readoutText();
    announceUndo(*this, value, true);
}

void SliderGroup::setReadoutVisible(bool visible) {
    if (!m_slider || !m_slider->readout())
        return;
    if (visible)
        m_slider->readout()->show();
    else
        m_slider->readout()->hide();
}

// Input.

void SliderGroup::onSliderPositionChanged(unsigned int position) {
    applyValue(positionToValue(position));
    // The thumb may stand between two snapped values. If the snapped value equals the current one,
    // applyValue does nothing and no change would pull the thumb back, so it is synchronised here.
    if (m_snapToInteger || (snapQuantum.valid && snapQuantum.value != 0.0))
        syncSliderPosition();
}

// One pixel of a fine drag is worth a tenth of the power of ten at or below the value of one
// position, measured at mid-track. If neighbouring positions differ by 0.5, log10 is about -0.3,
// its floor is -1 and the step is 0.01, so a delta of 3 adds 0.03.
void SliderGroup::onSliderFineDragged(unsigned int position, int delta) {
    if (!m_slider)
        return;
    const unsigned int h = m_slider->maximum() / 2;
    const float d = positionToValue(h + 1) - positionToValue(h);
    const double L = (-1e-36f < d && d < 1e-36f) ? -1e35 : std::log10(static_cast<double>(d));
    const double k = std::floor(L);
    const float step = static_cast<float>(std::pow(10.0, k - 1.0));
    // A falling curve gives a negative d, whose log is NaN: applyValue drops it.
    applyValue(clampInto(positionToValue(position) + step * static_cast<float>(delta), valueRange()));
}

// Compares with the value remembered when the press was handled, so a click that changed nothing
// announces no undo step.
void SliderGroup::onSliderReleased() {
    if (differs(currentValue(), m_previousValue))
        announceUndoText();
}

void SliderGroup::resetToDefault() {
    applyValue(param()->getDefault());
    announceUndoText();
    wasReset.emit(this);
}

// A Shift press swaps the current value with the remembered one and consumes the press: with 5 now
// and 2 remembered, the value becomes 2, and the next Shift press brings 5 back. Other presses
// only remember the value and are left unhandled.
bool SliderGroup::leftButtonDown(Point point, std::uint32_t flags) {
    if (flags & kGroupShift) {
        const float t = currentValue();
        applyValue(m_previousValue);
        m_previousValue = t;
        if (differs(currentValue(), m_previousValue))
            announceUndoText();
        return true;
    }
    m_previousValue = currentValue();
    return false;
}

// One notch is a delta of 120 and moves by ten units of the last decimal shown: with one decimal
// that is 1.0, or 0.1 with Ctrl and 10 with Shift. Holding both cancels out.
bool SliderGroup::mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) {
    float s = static_cast<float>(delta) / 120.0f;
    if (flags & kGroupCtrl)
        s = s / 10.0f;
    if (flags & kGroupShift)
        s = s * 10.0f;
    s = s * 10.0f * powerOfTen(-std::max(m_readoutDecimals, 0));
    const float v = currentValue();
    float n = v + s;
    // Below 1 the step is applied to the inverse, so that 1:n ratios change evenly: from 0.5 a
    // step of -1 gives 1 / (2 + 1), a third.
    if (isRatioScale() && v + s <= 1.0f)
        n = 1.0f / (1.0f / v - s);
    // A step that lands on position 0 takes the end value assigned to it. That value skips the
    // clamp below, which could push it back into the range.
    if (m_minimumEndValue.valid && valueToPosition(n) == 0)
        n = m_minimumEndValue.value;
    if (!(m_minimumEndValue.valid && n == m_minimumEndValue.value))
        n = clampInto(n, valueRange());
    const float before = currentValue();
    userActivity.emit();
    applyValue(n);
    if (differs(currentValue(), before))
        announceUndoText();
    return true;
}

// Handles a key step. A valid step class n moves by 10 to the power of n minus the decimals, so
// class 1 with two decimals moves by 0.1; without a class the value goes to an end of the range.
// Snap positions take priority over both.
void SliderGroup::onKeyStep(bool increase, checked_value<unsigned int> stepClass, bool repeat) {
    if (!m_slider)
        return;
    const value_range<float> range = valueRange();
    // The end value need not lie in the range, so nothing is added to it: a step up goes to the
    // value of position 1, or to the maximum without a step class, and a step down does nothing.
    if (m_minimumEndValue.valid && m_slider->position() == 0) {
        if (!increase)
            return;
        float v = stepClass.valid ? positionToValue(1) : range.max;
        if (!(m_minimumEndValue.valid && v == m_minimumEndValue.value))
            v = clampInto(v, range);
        applyValue(v);
        return;
    }
    const int decimals = std::max(m_readoutDecimals, 0);
    float c = currentValue();
    float v = c;
    std::vector<unsigned int> snaps = m_slider->snapPositions();
    if (!snaps.empty()) {
        // The neighbour is found by index, so the copied list has to be in ascending order; at
        // either end the index stays put.
        std::sort(snaps.begin(), snaps.end());
        const auto found = std::find(snaps.begin(), snaps.end(), m_slider->position());
        std::size_t i = found == snaps.end() ? 0 : static_cast<std::size_t>(found - snaps.begin());
        if (increase && i + 1 < snaps.size())
            ++i;
        else if (!increase && i > 0)
            --i;
        v = positionToValue(snaps[i]);
    } else if (stepClass.valid && isRatioScale()) {
        // Maps ratios below 1 onto a line that continues evenly: 0.5 becomes 0 and a third becomes
        // -1. Stepping down by 1 from 0.5 gives -1, which the reverse mapping turns into 1 / 3.
        if (c < 1.0f)
            c = 2.0f - 1.0f / c;
        const float step = powerOfTen(static_cast<int>(stepClass.value) - decimals);
        c = increase ? c + step : c - step;
        if (c < 1.0f)
            c = 1.0f / (2.0f - c);
        v = c;
    } else if (stepClass.valid) {
        // There are two layers of validity: the outer one belongs to the property lookup, the
        // inner one says whether a delta was set. The default is an unset delta, which leaves the
        // step to the class.
        const checked_value<checked_value<float>> fixed =
            getProperty<checked_value<float>>(kFixedKeyAdjustDelta);
        const float step = fixed.valid && fixed.value.valid
                               ? fixed.value.value
                               : powerOfTen(static_cast<int>(stepClass.value) - decimals);
        v = increase ? c + step : c - step;
    } else {
        v = increase ? range.max : range.min;
    }
    // The gesture opens before the first value so that a key hold is one
    // edit for the host from its first step on.
    if (!m_keyGestureOpen) {
        m_keyGestureOpen = true;
        beginGesture();
    }
    applyValue(clampInto(v, range));
}

// Closes the gesture that the first key step opened, however many repeats came between, so a held
// key yields one undo announcement. A key release without an open gesture is ignored.
void SliderGroup::onKeyReleased() {
    if (!m_keyGestureOpen)
        return;
    m_keyGestureOpen = false;
    announceUndoText();
    endGesture();
}

// Turns typed text into a value. Trimming and lower-casing make the comparison with enum names and
// with the end text ignore case and outer blanks. Text that matches nothing and is no number
// changes nothing.
void SliderGroup::onValueTextEntered(const String& entered) {
    String t = entered.trimmed().toLower();
    if (m_enumReadoutController) {
        const value_range<unsigned int> range = m_enumReadoutController->getRange();
        for (unsigned int i = range.min; i <= range.max; ++i) {
            if (m_enumReadoutController->getValueName(i).toLower() == t) {
                applyValue(static_cast<float>(i));
                announceUndoText();
            }
            // Leaves before the increment could wrap to 0; with a range up to the largest unsigned
            // value the loop condition would never become false.
            if (i == std::numeric_limits<unsigned int>::max())
                break;
        }
        return;
    }
    if (m_minimumEndValue.valid && !m_minimumEndText.isEmpty() && m_minimumEndText.trimmed().toLower() == t) {
        m_previousValue = currentValue();
        applyValue(m_minimumEndValue.value);
        announceUndoText();
        return;
    }
    const bool ratio = isRatioScale();
    bool inverse = false;
    // A bracketed ratio means its inverse, so 4 in brackets gives 0.25. The length test makes sure
    // something is left between the brackets.
    if (ratio && t.length() > 2 && t.startsWith("(") && t.endsWith(")")) {
        t = t.mid(1, t.length() - 2);
        inverse = true;
    }
    const checked_value<float> parsed = t.toFloatNotNaN();
    if (!parsed.valid)
        return;
    float v = parsed.value;
    // A negative number is a second way to type an inverse ratio: -4 also gives 0.25.
    if (ratio && v < 0.0f) {
        v = -v;
        inverse = true;
    }
    if (inverse && v != 0.0f)
        v = 1.0f / v;
    const value_range<float> range = valueRange();
    // In a range that ends at 0 and is negative below it, a positive entry is taken as a missing
    // minus sign: 6 in a range of -96 to 0 becomes -6.
    if (!inverse && v > 0.0f && range.max == 0.0f && range.min < 0.0f)
        v = -v;
    m_previousValue = currentValue();
    // Snapping comes before the clamp, so that rounding cannot carry the value past an end of the
    // range.
    if (snapTypedValues)
        v = snapValue(v);
    applyValue(clampInto(v, range));
    announceUndoText();
}

// Opens the copy and paste menu for a press on the slider, its readout or the main label; a press
// elsewhere is left unhandled.
bool SliderGroup::rightButtonDown(Point point, std::uint32_t flags) {
    if (!m_slider)
        return false;
    // While a window holds the mouse capture, for instance during a drag, the press is swallowed
    // without opening a menu.
    if (frame().captureWindow())
        return true;
    if (!m_slider->hitsSliderOrReadout(point)) {
        if (!m_label || point.x < 0 || point.x > m_label->width() - 1 || point.y < 0 ||
            point.y > m_label->height() - 1)
            return false;
    }
    // The menu is placed in frame coordinates, while the point arrives in the group's.
    const Point framePoint{point.x + framePosition().x, point.y + framePosition().y};
    return m_clipboard.openContextMenu(
        frame(), framePoint, copyPasteEnabled, editEnabled,
        [this](unsigned int item) { onContextMenuItem(item); }, *this);
}

void SliderGroup::onContextMenuItem(unsigned int item) {
    const std::uintptr_t owner = frame().nativeWindow();
    switch (item) {
    case ControlValueClipboard::CopyItem:
        m_clipboard.copy(owner, currentValue());
        break;
    case ControlValueClipboard::PasteItem: {
        const checked_value<float> value = m_clipboard.pasteValue(owner);
        if (!value.valid)
            return;
        // The value before the paste is remembered, so a Shift press can swap back to it.
        m_previousValue = currentValue();
        applyValue(value.value);
        announceUndoText();
        break;
    }
    case ControlValueClipboard::EditItem:
        // The menu is hidden before the request goes out, because connectSlider has linked
        // editRequested to opening the slider's inline edit.
        if (Menu* menu = frame().contextMenu())
            menu->hide();
        editRequested.emit();
        break;
    default:
        break;
    }
}

// Children.

void SliderGroup::connectSlider() {
    Slider* s = m_slider;
    if (!s)
        return;
    s->focusGainedSignal.connectForwarder(focusGainedSignal);
    s->focusLostSignal.connectForwarder(focusLostSignal);
    s->pressHandled.connectM([this] { rememberValue(); }, *this);
    // This connection is kept because syncSliderPosition has to block it while it moves the thumb
    // itself.
    m_sliderConnection =
        s->positionChanged.connectM([this](unsigned int p) { onSliderPositionChanged(p); }, *this);
    s->fineDragged.connectM([this](unsigned int p, int delta) { onSliderFineDragged(p, delta); }, *this);
    s->positionChangedByUser.connectM([this](unsigned int p) { onSliderMovedByUser(p); }, *this);
    s->released.connectM([this] { onSliderReleased(); }, *this);
    s->inlineEditCommitted.connectM([this](const String& text) { onValueTextEntered(text); }, *this);
    // The slot holds the bare slider pointer, so it is tied to the slider and not to the group,
    // which may outlive it.
    editRequested.connectM([s] { s->openInlineEdit(); }, *s);
    s->doubleClicked.connectM([this] { resetToDefault(); }, *this);
    s->altClicked.connectM([this] { resetToDefault(); }, *this);
    s->pressed.connectM([this] { beginGesture(); }, *this);
    s->releasedAfter.connectM([this] { endGesture(); }, *this);
    s->keyStep.connectM([this](bool increase, checked_value<unsigned int> stepClass,
                               bool repeat) { onKeyStep(increase, stepClass, repeat); },
                        *this);
    s->keyReleased.connectM([this] { onKeyReleased(); }, *this);
    s->mouseActivity.connectForwarder(userActivity);
    // Clears the pointer however the slider comes to die; the null checks throughout the group
    // rely on it.
    s->destroyedSignal.connect([this] { m_slider = nullptr; }, trackableInternals());
    adoptSliderSizeLocks();
}

// Reads the group's own visibility, so shown and hidden can share it as long as the group's state
// has changed before they run.
void SliderGroup::updateChildVisibility() {
    for (Text* text : {m_label.get(), m_secondLabel.get(), m_unitLabel.get()}) {
        if (!text)
            continue;
        if (isVisible())
            text->show();
        else
            text->hide();
    }
}

void SliderGroup::shown() {
    if (!m_slider)
        return;
    updateChildVisibility();
    m_slider->show();
}

void SliderGroup::hidden() {
    if (!m_slider)
        return;
    updateChildVisibility();
    m_slider->hide();
}

// Labels fade to a fixed alpha, while the group takes the alpha its slider names for the disabled
// state, so a slider subclass can choose another one.
void SliderGroup::enabledChanged(bool enabled) {
    if (!m_slider)
        return;
    for (Text* text : {m_label.get(), m_secondLabel.get(), m_unitLabel.get()}) {
        if (!text)
            continue;
        text->setEnabled(enabled);
        text->applyAlpha(enabled ? 255 : kGroupDisabledLabelAlpha);
    }
    applyAlpha(enabled ? 255 : m_slider->disabledAlpha());
    m_slider->setEnabled(enabled);
}

// Puts the unit label just outside the group's bottom right corner, shifted by its offset: with a
// right edge of 99 and an offset of 5 its left is 105. Each move changes one coordinate and reads
// the other back from the label.
void SliderGroup::geometryChanged() {
    if (!m_unitLabel)
        return;
    const Rect r = rect();
    m_unitLabel->move(r.right + 1 + m_unitLabelOffset.x, m_unitLabel->rect().top);
    m_unitLabel->move(m_unitLabel->rect().left, r.bottom + 1 + m_unitLabelOffset.y);
}

// The unit label is left out because its colour comes from a property of its own.
void SliderGroup::colorChanged() {
    const std::uint32_t c = color();
    for (Window* w : {static_cast<Window*>(m_label), static_cast<Window*>(m_secondLabel),
                      static_cast<Window*>(m_slider)}) {
        if (w)
            w->setColor(c);
    }
}

// Hands the group's Alpha property on to both labels and the slider, after the base class has
// handled it for the group.
void SliderGroup::alphaPropertyChanged() {
    Window::alphaPropertyChanged();
    if (!m_slider)
        return;
    const auto alpha = static_cast<std::uint8_t>(getProperty<unsigned int>("Alpha").valueOr(255));
    for (Window* w : {static_cast<Window*>(m_label), static_cast<Window*>(m_secondLabel),
                      static_cast<Window*>(m_slider)}) {
        if (w)
            w->setAlphaProperty(alpha);
    }
}

// The index counts through kMetricProperties, so reordering that table changes what a layout's
// metrics mean. An index past its end is ignored.
void SliderGroup::applyMetric(std::uint32_t index, std::int32_t value) {
    if (index < std::size(kMetricProperties))
        setOwnProperty<int>(*this, kMetricProperties[index], value);
}

void SliderGroup::onLabelColorChanged() {
    const std::uint32_t c = getProperty<unsigned int>(kGroupLabelColor).valueOr(0);
    if (c == m_labelColor)
        return;
    m_labelColor = c;
    if (m_label)
        m_label->setColor(c);
    if (m_secondLabel)
        m_secondLabel->setColor(c);
    invalidate();
}

} // namespace UI
