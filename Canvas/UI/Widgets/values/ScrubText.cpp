/*
 * Shows a float parameter as text and lets the user change it by dragging, wheel, keys, typed
 * entry or paste. Drag, wheel and key steps become a delta that addDelta clamps and stores, while
 * typed and pasted values are clamped and stored directly. Text is always formatted from the
 * parameter's current value, with decimals and drag speed derived from its range. Drags, key
 * holds, typed entries and pastes are bracketed by grab and releaseGrab, which must stay paired.
 * The value from before a change is kept in m_previousValue so that a Shift click can swap back to
 * it.
 */
#include "Canvas/UI/Widgets/values/ScrubText.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/FloatParam.h"

#include "kvbase/util/DeletionChecker.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

const char* const kWheelDeltaMultiplier = "Wheel Delta Multiplier";
const char* const kInlineEditDecimals = "Inline Edit Decimal Precision";
const char* const kRatioControl = "Ratio Control";
const char* const kRatioSuffix = "Ratio Suffix";

// The same bits are tested in mouse flags and key modifiers. Alt is also asked of the platform,
// because the mouse handlers do not look for it in their flags.
constexpr std::uint32_t kScrubCtrl = 0x08;
constexpr std::uint32_t kScrubShift = 0x10;
constexpr std::uint32_t kScrubAlt = 0x40;
constexpr std::uint32_t kScrubKeypadEnter = 4096;
constexpr std::uint32_t kScrubF2 = 113;

// Key codes and the drag units each moves by.
struct KeyStep {
    std::uint32_t key;
    float delta;
};
// Steps are multiplied by the key step size and the Shift and Ctrl factors before use. Home and
// End have no code of their own: they are very large steps that addDelta's clamp stops at the
// range limit.
constexpr KeyStep kKeySteps[] = {
    {0x21, 10.0f},      // Page Up
    {0x22, -10.0f},     // Page Down
    {0x23, 100000.0f},  // End
    {0x24, -100000.0f}, // Home
    {0x25, -1.0f},      // Left
    {0x26, 1.0f},       // Up
    {0x27, 1.0f},       // Right
    {0x28, -1.0f},      // Down
};

bool scrubAltHeld() {
    return Native::PlatformSupport::current().isAltKeyDown();
}

// log10 with the scale's floor for values too close to 0.
float scaleLog(float x) {
    // log10 of 0 is minus infinity, and subtracting two infinities in logarithmicIncrement would
    // give NaN. The finite floor avoids that. Clearly negative input still yields NaN, which
    // addDelta refuses.
    if (-1e-36f < x && x < 1e-36f)
        return -1e35f;
    return std::log10(x);
}

} // namespace

ScrubText::ScrubText(Frame& frame, Window* parent, const String& name, Controller::FloatParam* param)
    : Window(frame, parent, name)
    , ParamView<float>(*this, param)
    , m_clipboard(String("Quorlan_Audio_ScrubTextValue")) {
    addStyledProperty<float>(*this, kWheelDeltaMultiplier, "Float", 1.0f);
    watchStyledProperty<unsigned int>(*this, kInlineEditDecimals, "UInt", 0u, [this] {
        m_inlineEditDecimals = getProperty<unsigned int>(kInlineEditDecimals);
    });
    // The callback above serves later changes; this reads the starting value.
    m_inlineEditDecimals = getProperty<unsigned int>(kInlineEditDecimals);
    bindStyledProperty(*this, kRatioControl, "Bool", m_ratioMode, false, [this] { updateText(); });
    addStyledProperty<String>(*this, kRatioSuffix, "String", String(""));
    refresh();
    setHeight(14);
    setWidth(30);
    setCursorOverride(Cursor(Cursor::Hand), false);
}

ScrubText::~ScrubText() = default;

float ScrubText::currentValue() const {
    return param()->getValue();
}

// Returns true only when a value was written, which callers use to decide whether to signal. NaN
// needs its own test because it compares unequal to everything and would pass the equality check.
bool ScrubText::store(float value) {
    if (std::isnan(value) || value == currentValue())
        return false;
    param()->setValue(value);
    return true;
}

void ScrubText::paramChanged() {
    const value_range<float> range = param()->getRange();
    // The added 1 shifts the thresholds: a range of 0 to 1 has span 2, giving 2 decimals and 0.01
    // per pixel, while 0 to 100 has span 101, giving 1 decimal and 1 per pixel. An inverted range
    // is handled separately.
    const float span = range.max - range.min + 1.0f;
    if (range.max < range.min)
        m_decimals = 2;
    else
        m_decimals = span >= 1000.0f ? 0 : (span <= 20.0f ? 2 : 1);
    if (range.max < range.min)
        m_dragSensitivity = 0.001f;
    else if (span >= 1000.0f)
        m_dragSensitivity = 10.0f;
    else if (span >= 50.0f)
        m_dragSensitivity = 1.0f;
    else if (span >= 5.0f)
        m_dragSensitivity = 0.1f;
    else if (span >= 0.5f)
        m_dragSensitivity = 0.01f;
    else
        m_dragSensitivity = 0.001f;
    updateText();
}

void ScrubText::valueChanged(float) {
    updateText();
}

// Fixing the decimals also turns off the logarithmic adaptation in updateText. The early return
// therefore needs the flag as well as an equal number: asking for the count already derived from
// the range must still fix it.
void ScrubText::setDecimalPlaces(int decimals) {
    if (decimals == m_decimals && m_fixedDecimals)
        return;
    m_decimals = decimals;
    m_fixedDecimals = true;
    updateText();
}

void ScrubText::setSignificantDigits(int digits) {
    if (digits == m_significantDigits)
        return;
    m_significantDigits = digits;
    updateText();
}

// Picks the decimals in stages, then builds the text and drops what depended on the old one. In
// ratio mode 0.25 is shown as its inverse, 4, in parentheses; values of 1 and above are shown as
// they are.
void ScrubText::updateText() {
    const float x = currentValue();
    int d = m_decimals;
    if (percentDecimals) {
        d = std::fabs(x) <= 1.0f ? 2 : (std::fabs(x) < 100.0f ? 1 : 0);
    } else if (logarithmic && !m_fixedDecimals) {
        const value_range<float> range = param()->getRange();
        const float m = std::max(std::fabs(range.min), std::fabs(range.max));
        float f = 0.00001f;
        // Finds the power of ten just below the largest magnitude in the range, then gives smaller
        // values more decimals. For 20 to 20000, f ends at 10000; with m_decimals at 0, a value of
        // 50 is below f / 100 and gets 1 decimal, and 5 is below f / 1000 and gets 2.
        while (m > f)
            f *= 10.0f;
        f /= 10.0f;
        // The slight enlargement makes a value just under a power of ten count as having reached
        // it: 999.999 is treated like 1000, which is how it would be rounded on screen.
        const float g = std::fabs(x) * 1.00001f;
        if (g < f / 1000.0f)
            d = m_decimals + 2;
        else if (g < f / 100.0f)
            d = m_decimals + 1;
        else if (g < f / 10.0f)
            d = m_decimals;
        else if (g < f)
            d = m_decimals - 1;
        else
            d = m_decimals - 2;
        d = std::clamp(d, 0, std::max(maxAdaptiveDecimals, 0));
        if (std::fabs(x) < 0.00001f)
            d = 0;
    }
    if (m_significantDigits > 0 && double(x) < std::pow(10.0, m_significantDigits - 1)) {
        int k = 0;
        if (x > 10.0f) {
            k = 2;
            while (double(x) > std::pow(10.0, k))
                ++k;
            k -= 1;
        }
        d = std::max(d, k);
    }
    // setDecimalPlaces accepts a negative count, so the floor is applied here for all the modes.
    d = std::max(d, 0);

    // Only a ratio above 0 has an inverse to show.
    if (m_ratioMode && x < 1.0f && x > 0.0f)
        m_displayText = String("(%1)").arg(1.0f / x, d);
    else
        m_displayText = String("%1").arg(x, d);
    if (m_ratioMode) {
        const String suffix = getProperty<String>(kRatioSuffix).valueOr(String(""));
        if (!suffix.isEmpty())
            m_displayText = m_displayText + suffix;
    }
    // Without a fixed width focusRect measures the text, so a new text can change the indicator's
    // place and size.
    if (frame().focusWindow() == this && !fixedWidth.valid)
        frame().updateFocusIndicator(true);
    // The image shows the old text; draw renders a new one when pre-rendering is on.
    m_textImage.reset();
    invalidate();
}

void ScrubText::announceUndoText() {
    announceUndo(*this, String("%1").arg(currentValue(), std::max(m_decimals, 0)), true);
}

bool ScrubText::addDelta(float delta) {
    if (std::isnan(delta))
        return false;
    // std::clamp requires its upper bound not to be below the lower one, so an inverted range is
    // reduced to its minimum. At a limit the target equals the current value, store returns false
    // and valueCommitted stays silent.
    const value_range<float> range = param()->getRange();
    const float target = std::clamp(currentValue() + delta, range.min, std::max(range.min, range.max));
    if (!store(target))
        return false;
    valueCommitted.emit();
    return true;
}

void ScrubText::resetToDefault() {
    // Saved before the write so that a later Shift click can bring the replaced value back.
    m_previousValue = checked_value<float>(currentValue());
    param()->setValue(param()->getDefault());
    valueCommitted.emit();
}

// Requires a valid m_previousValue; both callers check it. The current value is read before the
// store and becomes the new previous one, so a second swap undoes the first: 5 with previous 3
// becomes 3 with previous 5.
void ScrubText::swapWithPrevious(bool announce) {
    const float before = currentValue();
    store(m_previousValue.value);
    valueCommitted.emit();
    m_previousValue = checked_value<float>(before);
    if (announce && currentValue() != before)
        announceUndoText();
}

// Turns a step of u on the logarithmic scale into a plain difference that addDelta can add. The
// value is mapped to its scale position w, moved by u and mapped back. With a range of 20 to 20000
// and a scale of 0 to 100, the value 200 sits at 33.3; a step of 10 leads to 43.3, or about 399,
// so about 199 is returned.
float ScrubText::logarithmicIncrement(float u) const {
    const value_range<float> range = param()->getRange();
    const float min = range.min;
    const float max = range.max;
    float a = scaleRange.first;
    float b = scaleRange.second;
    if (b < a) {
        a = 0.0f;
        b = 100.0f;
    }
    // Logarithms need positive input, so a range starting at 0 or below is shifted to start at 1:
    // -10 to 89 is worked as 1 to 100, and the value 0 as 11.
    const float f = min > 0.0f ? min : 1.0f;
    const float e = min > 0.0f ? max : max + 1.0f - min;
    const float m = std::clamp(currentValue(), min, std::max(min, max));
    // The equality tests here and below avoid dividing by zero. For a range of a single value the
    // result is an increment of 0.
    const float r = min == max ? f : f + (m - min) / (max - min) * (e - f);
    const float lf = scaleLog(f);
    const float le = scaleLog(e);
    const float w = lf == le ? a : a + (scaleLog(r) - lf) / (le - lf) * (b - a);
    const float n = a == b ? lf : lf + (w + u - a) / (b - a) * (le - lf);
    const float v = f == e ? min : min + (std::pow(10.0f, n) - f) / (e - f) * (max - min);
    return v - m;
}

// Mouse.

bool ScrubText::leftButtonDown(Point point, std::uint32_t flags) {
    interactionStarted.emit();
    const bool alt = scrubAltHeld();
    const bool shift = (flags & kScrubShift) != 0;
    const bool ctrl = (flags & kScrubCtrl) != 0;
    // Alt with Shift but without Ctrl is left out here and falls through to the swap below.
    if ((alt && !shift) || (ctrl && shift && alt)) {
        resetToDefault();
        announceUndoText();
        return true;
    }
    // Before any value has been saved, a Shift press starts an ordinary drag.
    if (shift && m_previousValue.valid) {
        swapWithPrevious(true);
        return true;
    }
    if (takeFocusOnPress)
        takeFocus();
    pressed.emit();
    // mouseMove and leftButtonUp ignore events unless this window holds the capture.
    frame().setMouseCapture(this);
    m_lastPoint = checked_value<Point>(point);
    setCursorOverride(Cursor(Cursor::Hand), false);
    // Serves both the Shift swap and the test in leftButtonUp for whether the drag changed
    // anything.
    m_previousValue = checked_value<float>(currentValue());
    grab();
    return true;
}

bool ScrubText::mouseMove(Point point, std::uint32_t flags) {
    if (frame().captureWindow() != this || !m_lastPoint.valid)
        return false;
    const Point last = m_lastPoint.value;
    if (point.x == last.x && point.y == last.y)
        return true;
    const bool log = logarithmic || logarithmicDrag;
    const float s = log ? 0.1f : m_dragSensitivity;
    // Window y grows downward, so the vertical difference is reversed to make an upward drag
    // increase the value.
    float delta = combineDelta(float(point.x - last.x) * s, float(last.y - point.y) * s);
    if (flags & kScrubShift)
        delta *= 10.0f;
    if (flags & kScrubCtrl)
        delta *= 0.1f;
    // Converted after the modifiers, so Shift and Ctrl scale the distance along the logarithmic
    // scale rather than the resulting value difference.
    if (log)
        delta = logarithmicIncrement(delta);
    // The point advances even when the value is held at a limit, so reversing the drag takes
    // effect at once instead of first retracing the excess distance.
    m_lastPoint = checked_value<Point>(point);
    addDelta(delta);
    return true;
}

bool ScrubText::leftButtonUp(Point, std::uint32_t) {
    if (frame().captureWindow() != this)
        return false;
    frame().releaseMouseCapture();
    m_lastPoint = {};
    setCursorOverride(Cursor(Cursor::Hand), false);
    releaseGrab();
    released.emit();
    // A press and release that leaves the value as it was announces no undo step.
    if (!m_previousValue.valid || currentValue() != m_previousValue.value)
        announceUndoText();
    return true;
}

bool ScrubText::leftDoubleClick(Point, std::uint32_t flags) {
    // Without a saved value there is nothing to swap, so even a Shift double click opens the
    // editor.
    if ((flags & kScrubShift) && m_previousValue.valid)
        swapWithPrevious(false);
    else
        openValueEditor();
    return true;
}

bool ScrubText::mouseWheel(Point, std::int32_t delta, std::uint32_t flags) {
    interactionStarted.emit();
    if (!wheelEnabled)
        return false;
    const float multiplier = getProperty<float>(kWheelDeltaMultiplier).valueOr(1.0f);
    // One wheel notch is 120, so with a multiplier of 1 it moves by one m_dragSensitivity, or by
    // that many scale units in logarithmic mode.
    float d = float(delta) * multiplier / 120.0f * m_dragSensitivity;
    if (flags & kScrubShift)
        d *= 10.0f;
    if (flags & kScrubCtrl)
        d *= 0.1f;
    if (logarithmic)
        d = logarithmicIncrement(d);
    const float before = currentValue();
    if (addDelta(d))
        wheelChanged.emit();
    if (currentValue() != before)
        announceUndoText();
    return true;
}

bool ScrubText::rightButtonDown(Point point, std::uint32_t) {
    // While any window holds the mouse, such as during a drag here, the press is consumed without
    // opening a menu.
    if (frame().captureWindow())
        return true;
    const Point framePoint{point.x + framePosition().x, point.y + framePosition().y};
    m_clipboard.openContextMenu(
        frame(), framePoint, true, false, [this](unsigned int item) { onContextMenuItem(item); }, *this);
    return true;
}

void ScrubText::onContextMenuItem(unsigned int item) {
    const std::uintptr_t owner = frame().nativeWindow();
    if (item == ControlValueClipboard::CopyItem) {
        // Copies the parameter's value itself, not the rounded or inverted text on display.
        m_clipboard.copy(owner, currentValue());
        return;
    }
    if (item != ControlValueClipboard::PasteItem)
        return;
    const checked_value<float> pasted = m_clipboard.pasteValue(owner);
    if (!pasted.valid)
        return;
    const value_range<float> range = param()->getRange();
    const float v = std::clamp(pasted.value, range.min, std::max(range.min, range.max));
    const float before = currentValue();
    if (v == before)
        return;
    m_previousValue = checked_value<float>(before);
    // One gesture for the paste, as for a drag.
    grab();
    store(v);
    releaseGrab();
    valueCommitted.emit();
    announceUndoText();
}

// Keys.

bool ScrubText::keyDown(std::uint32_t key, std::uint32_t modifiers, bool) {
    // Alt combinations are reported as unhandled, even for keys that would otherwise step the
    // value.
    if ((modifiers & kScrubAlt) || scrubAltHeld())
        return false;
    if (key == kScrubKeypadEnter || key == kScrubF2) {
        openValueEditor();
        return true;
    }
    const KeyStep* step = std::find_if(std::begin(kKeySteps), std::end(kKeySteps),
                                       [key](const KeyStep& s) { return s.key == key; });
    if (step == std::end(kKeySteps))
        return false;
    float delta = step->delta;
    if (modifiers & kScrubShift)
        delta *= 10.0f;
    if (modifiers & kScrubCtrl)
        delta *= 0.1f;
    // An override replaces the regular step size; the two are not combined.
    delta *= keyStepOverride.valueOr(keyStepSize);
    if (logarithmic)
        delta = logarithmicIncrement(delta);
    // The gesture opens before the first value, so that a key hold is one
    // edit for the host from its first step on.
    if (!m_keyEditOpen) {
        m_keyEditOpen = true;
        grab();
    }
    addDelta(delta);
    return true;
}

// The key code is not examined, so the release of any key closes the open gesture. m_keyEditOpen
// keeps the release paired with the single grab made on the first step, however often the key
// repeats.
bool ScrubText::keyUp(std::uint32_t, std::uint32_t) {
    if (m_keyEditOpen) {
        m_keyEditOpen = false;
        announceUndoText();
        releaseGrab();
        keyEditFinished.emit();
    }
    return true;
}

// Typed values.

void ScrubText::openValueEditor() {
    String text = m_displayText;
    // The entry can start with a different precision from the display, formatted from the value
    // itself. Capping at 99 also keeps the conversion to int in range.
    if (m_inlineEditDecimals.valid)
        text = String("%1").arg(currentValue(), int(std::min(m_inlineEditDecimals.value, 99u)));
    const Point anchor{framePosition().x + textWidth() / 2, framePosition().y + height() / 2 - 1};
    // The entry runs a modal loop: the scrub text may be gone when it returns.
    const Util::DeletionChecker checker(*this);
    // The text passed in as the starting content is also where the entry is read back from.
    const bool confirmed = frame().runNativeTextEntry(anchor, text, checked_value<int>(width() + 10), 1);
    if (confirmed && !checker.wasDeleted())
        applyTypedText(text);
}

void ScrubText::applyTypedText(const String& typed) {
    String t = typed.simplified();
    float factor = 1.0f;
    // The unit is removed before the multiplier so that both can be given: "2.5khz" becomes
    // "2.5k", then "2.5" with a factor of 1000, so 2500. Text that is not a number leaves the
    // value and the saved previous value untouched.
    if (t.endsWith("hz", false))
        t = t.mid(0, t.length() - 2);
    if (t.endsWith("k", false)) {
        t = t.mid(0, t.length() - 1);
        factor = 1000.0f;
    }
    const checked_value<float> parsed = t.toFloatNotNaN();
    if (!parsed.valid)
        return;
    m_previousValue = checked_value<float>(currentValue());
    const value_range<float> range = param()->getRange();
    // The factor is applied before clamping, so the limits hold for the final value.
    const float v = std::clamp(parsed.value * factor, range.min, std::max(range.min, range.max));
    if (std::isnan(v) || v == currentValue())
        return;
    grab();
    store(v);
    releaseGrab();
    valueCommitted.emit();
    announceUndoText();
}

// Drawing.

int ScrubText::textWidth() {
    const Font* font = canvas().font(checked_value<unsigned int>(fontId));
    return font ? font->textWidthScaled(m_displayText, frame().scaleFactor()) : 0;
}

// Left edge for a text of the measured width; alignments other than 1 and 2 mean left. A text
// wider than the window gives a negative edge when centred or right-aligned: width 30 and text 40
// give -10 for alignment 2.
int ScrubText::textLeft(int measured) {
    if (alignment == 1)
        return (width() - measured) / 2;
    if (alignment == 2)
        return width() - measured;
    return 0;
}

void ScrubText::setPreRender(bool on) {
    if (on == m_preRender)
        return;
    m_preRender = on;
    m_textImage.reset();
    invalidate();
}

// Leaves the image null when it cannot be made; draw then falls back to drawing the text directly
// and tries again on the next draw.
void ScrubText::renderTextImage() {
    const Font* font = canvas().font(checked_value<unsigned int>(fontId));
    if (!m_preRender || m_displayText.isEmpty() || !font)
        return;
    const Size size{font->textWidthScaled(m_displayText, 1.0f), font->lineHeight()};
    const std::shared_ptr<DIBits> bits = renderTextToBitmap(m_displayText, *font, size, color(), 1.0f);
    m_textImage = bits ? std::make_shared<Image>(bits) : nullptr;
}

void ScrubText::draw(DrawContext& dc) {
    const Font* font = canvas().font(checked_value<unsigned int>(fontId));
    if (!font)
        return;
    if (m_preRender && !m_textImage)
        renderTextImage();
    // Disabled text is drawn at 136 of 255, scaled by the window's alpha: a drawAlpha of 128 gives
    // 136 * 128 / 255, rounded to 68.
    const float base = isEnabled() ? 255.0f : 136.0f;
    const std::uint8_t a =
        static_cast<std::uint8_t>(std::nearbyint(base * float(drawAlpha()) * (1.0f / 255.0f)));
    const int w = textWidth();
    const int x = textLeft(w);
    if (isEnabled() || !hideTextWhenDisabled) {
        if (m_textImage)
            dc.drawImage(*m_textImage, Point{x, 0}, drawAlpha());
        else
            dc.drawText(*font, Point{x, 0}, m_displayText, color(), a);
    }
    if (dottedUnderline && w > 0)
        dc.drawDottedLine(false, font->lineHeight(), x, x + w - 1, color(), a);
}

// Given in frame coordinates with inclusive edges, hence the - 1. A fixed width starts at the
// window's left edge whatever the alignment; otherwise the rectangle follows the text. It is inset
// by 2 at top and bottom, so a height of 14 covers rows 2 to 11.
Rect ScrubText::focusRect() {
    const int w = fixedWidth.valid ? fixedWidth.value : textWidth();
    const int x = fixedWidth.valid ? 0 : textLeft(w);
    const Point at = framePosition();
    return Rect(at.x + x, at.x + x + w - 1, at.y + 2, at.y + height() - 1 - 2);
}

void ScrubText::enabledChanged(bool) {
    m_textImage.reset();
    invalidate();
}

void ScrubText::colorChanged() {
    // The image holds the colour it was rendered in.
    m_textImage.reset();
    invalidate();
}

} // namespace UI
