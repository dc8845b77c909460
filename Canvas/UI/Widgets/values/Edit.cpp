/*
 * Shows a text or number in a child window and lets the user change it through a native text
 * entry. Text that is set or typed passes through applyTypedText, which sets the numeric value and
 * returns the text to keep. The full text stays in m_text, while updateDisplay hands the child a
 * version that may be shortened and geometryChanged places it. A changed text from setText is
 * announced by textChanged, a confirmed entry by edited. SimpleEdit adds the background and the
 * border around this.
 */
#include "Canvas/UI/Widgets/values/Edit.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/TestAutomation.h"
#include "Canvas/UI/Widgets/common/Borders.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "kvbase/util/DeletionChecker.h"
#include "kvbase/util/ScopeExit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace UI {

namespace {

const char* const kDrawBorder = "Draw Border";
const char* const kTextColor = "Text Color";
const char* const kEditBackgroundColor = "Background Color";
const char* const kEditBorderColor = "Border Color";
const char* const kEditBorderType = "Border Type";
const char* const kDrawFill = "Draw Fill";

constexpr std::uint8_t kDisabledAlpha = 120;

// The hexadecimal form shown for a number typed in hexadecimal.
String hexText(unsigned int number) {
    // The prefix is added after the upper-casing, so that its x stays small: 255 gives 0xFF.
    std::string digits = String::number(number, 16).toStdString();
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return String("0x") + String(digits);
}

} // namespace

Edit::Edit(Frame& frame, Window* parent, const String& name, const String& text, bool multiLine,
           checked_value<unsigned int> font)
    : Window(frame, parent, name)
    , m_multiLine(multiLine)
    , m_text(text) {
    // Just one of the two children is made, and later code picks it by m_multiLine, so that flag
    // must not change after construction.
    Window* child = nullptr;
    if (m_multiLine) {
        m_multiTextWindow = new MultiText(frame, this, "Edit MultiText", text, font, false, 0, LayoutCreated);
        m_multiTextWindow->setJustification(m_alignment);
        child = m_multiTextWindow;
    } else {
        m_textWindow = new Text(frame, this, "Edit Text", text, font, InternalPart);
        child = m_textWindow;
    }
    child->setLayoutOrigin(LayoutCreated);
    child->setSaveSize(false);
    setLayoutOrigin(LayoutCreated);
    setCursorOverride(Cursor(Cursor::IBeam), false);

    // The handlers use the child without a null check, so the properties are bound only once it
    // exists.
    bindStyledProperty(*this, kDrawBorder, "Bool", m_drawBorder, true, [this] { invalidate(); });
    watchStyledProperty<unsigned int>(*this, kTextColor, "Color", 0u, &Edit::onTextColor);
    watchStyledProperty<unsigned int>(*this, kEditBackgroundColor, "Color", 0u, &Edit::onBackgroundColor);
    watchStyledProperty<unsigned int>(*this, kEditBorderColor, "Color", 0u, &Edit::onBorderColor);
    watchStyledProperty<std::int32_t>(*this, kEditBorderType, "Int", 1, [this] { borderTypeChanged(); });
    bindStyledProperty(*this, kDrawFill, "Bool", m_drawFill, false, [this] { invalidate(); });

    setGeometry(rect().left, rect().top, 100, 20);
}

Edit::~Edit() = default;

void Edit::onTextColor() {
    // An unset property leaves m_textColor invalid, but the child still receives colour 0.
    m_textColor = getProperty<unsigned int>(kTextColor);
    Window* child = m_multiLine ? static_cast<Window*>(m_multiTextWindow) : m_textWindow;
    child->setColor(m_textColor.valueOr(0u));
}

void Edit::onBackgroundColor() {
    // Unlike the text and border colours, an unset background keeps the last valid one.
    const checked_value<unsigned int> color = getProperty<unsigned int>(kEditBackgroundColor);
    if (!color.valid)
        return;
    m_backgroundColor = color;
    backgroundColorChanged();
    invalidate();
}

void Edit::onBorderColor() {
    m_borderColor = getProperty<unsigned int>(kEditBorderColor);
    borderColorChanged();
}

void Edit::setText(const String& text) {
    const String shown = applyTypedText(text);
    // The text compared is the one after clamping and formatting, so typing a larger number into a
    // field already at its maximum emits nothing. m_value has been updated by then in either case.
    if (shown.toStdString() == m_text.toStdString())
        return;
    m_text = shown;
    updateDisplay();
    geometryChanged();
    textChanged.emit();
}

// The value is taken as it is, without clamping to the range, and no signal is emitted.
void Edit::setValue(float value) {
    m_value = checked_value<float>(value);
    showValue();
}

void Edit::showValue() {
    m_text = formatValue();
    // The child must have the new text first, because geometryChanged measures it to align it.
    updateDisplay();
    geometryChanged();
}

// Applies to texts converted later; the value held and the text shown stay as they are. The
// minimum must not exceed the maximum, as std::clamp requires.
void Edit::setRange(float minimum, float maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
}

void Edit::setAlignment(std::int32_t alignment) {
    m_alignment = alignment;
    if (m_multiTextWindow)
        m_multiTextWindow->setJustification(alignment);
    geometryChanged();
}

void Edit::setMargin(int margin) {
    m_margin = margin;
    geometryChanged();
}

void Edit::setElide(bool elide) {
    m_elide = elide;
    updateDisplay();
    geometryChanged();
}

void Edit::setStrippedCharacters(const std::string& characters) {
    m_stripped.clear();
    // The characters are later removed byte by byte. In UTF-8 a byte of 0x80 or above is only a
    // piece of a character, and removing it would damage others that share it.
    for (const char c : characters)
        if (static_cast<unsigned char>(c) < 0x80 && m_stripped.find(c) == std::string::npos)
            m_stripped.push_back(c);
}

String Edit::formatValue() const {
    if (!m_value.valid)
        return String();
    const float v = m_value.value;
    int d = decimals;
    if (adaptiveDecimals) {
        // Small values get more decimals, measured against the size of the range. For a range of 0
        // to 50, s climbs to about 100 and is then cut to about 10. A value of 0.5 is not below
        // 0.1 but is below 1, so it gets 2 extra decimals, while 20 gets none.
        const float m = std::max(std::fabs(m_minimum), std::fabs(m_maximum));
        float s = 0.00001f;
        while (m > s)
            s *= 10.0f;
        s *= 0.1f;
        // The slight increase lets a value that rounding left just under a threshold count as
        // having reached it.
        const double g = double(std::fabs(v) * 1.00001f);
        if (double(s * 0.001f) > g)
            d += 4;
        else if (double(s * 0.01f) > g)
            d += 3;
        else if (double(s * 0.1f) > g)
            d += 2;
        else if (double(s) > g)
            d += 1;
        d = d < 0 ? 0 : std::min(d, maximumDecimals);
        // In double: 0.00001f itself lies just below 0.00001 and shows no
        // decimals, where a single-precision test would give it four zeros.
        if (double(std::fabs(v)) < 0.00001)
            d = 0;
    }
    // Without adaptive decimals a negative count would arrive here unchecked, hence the lower
    // limit.
    return String("%1").arg(v, std::max(d, 0), 'f');
}

String Edit::applyTypedText(const String& text) {
    // Cleared first, so that every return below that finds no number leaves the value invalid.
    m_value = {};
    if (text.isEmpty() || !numericInput())
        return text;
    // The hexadecimal prefixes first: the float parser would read "0xff" as
    // a hexadecimal float and show it in decimal.
    String prefix;
    if (hexInput && text.startsWith("0x"))
        prefix = "0x";
    else if (hexInput && text.startsWith("$"))
        prefix = "$";
    if (prefix.isEmpty()) {
        const checked_value<float> number = text.toFloatNotNaN();
        if (number.valid) {
            m_value = checked_value<float>(std::clamp(number.value, m_minimum, m_maximum));
            return formatValue();
        }
        // Text that is no number survives only in a field that accepts hexadecimal; elsewhere it
        // is emptied.
        return hexInput ? text : String();
    }
    // Both prefixes are read in base 16 and shown with 0x: "$1f" becomes 0x1F if 31 lies in the
    // range.
    const checked_value<unsigned int> parsed = text.replace(prefix, String("")).toUInt(16);
    if (!parsed.valid)
        return String();
    const float clamped = std::clamp(float(parsed.value), m_minimum, m_maximum);
    m_value = checked_value<float>(clamped);
    // The number the field holds, not the one typed: "0x1FF" in 0..255 reads
    // 0xFF, so what is shown is what will be used.
    if (clamped < 0.0f)
        return formatValue();
    return hexText(static_cast<unsigned int>(clamped));
}

void Edit::updateDisplay() {
    if (m_multiLine) {
        m_multiTextWindow->setText(m_text);
        return;
    }
    const String shown = m_elide ? m_textWindow->elidedText(m_text, width() - 2 * m_margin, 0) : m_text;
    const bool shortened = shown.toStdString() != m_text.toStdString();
    m_textWindow->setText(shown);
    if (shortened) {
        // The owner's tool tip is saved only on the change from full to shortened. After that the
        // tool tip holds the full text set here, and saving it again would lose the owner's. For
        // this test m_elided must still hold the previous state, so it is updated last.
        if (!m_elided && !m_savedToolTip.valid) {
            const String current = getString("ToolTip").valueOr(String(""));
            if (!current.isEmpty())
                m_savedToolTip = checked_value<String>(current);
        }
        setStringByName("ToolTip", m_text);
    } else if (m_elided) {
        // Back to the owner's own tool tip, or none; a text that never was
        // shortened leaves the tool tip alone.
        setStringByName("ToolTip", m_savedToolTip.valueOr(String()));
        m_savedToolTip = {};
    }
    m_elided = shortened;
}

void Edit::enabledChanged(bool enabled) {
    if (alphaFollowsEnabled)
        applyAlpha(enabled ? 255 : kDisabledAlpha);
}

void Edit::geometryChanged() {
    const int w = width();
    const int h = height();
    if (m_multiLine) {
        m_multiTextWindow->setGeometry(m_margin, m_margin, w - 2 * m_margin, h - 2 * m_margin);
    } else {
        const int textWidth = m_textWindow->textWidth(m_textWindow->text());
        // Alignment 1 centres, 2 sets the text to the right and any other value to the left. For a
        // width of 100, a margin of 4 and a text 30 wide, x is 35, 66 or 4.
        int x = m_margin;
        if (m_alignment == 1)
            x = (w - textWidth) / 2;
        else if (m_alignment == 2)
            x = w - m_margin - textWidth;
        m_textWindow->move(x, h / 2 - m_textWindow->height() / 2);
    }
    updateDisplay();
}

void Edit::colorChanged() {
    Window* child = m_multiLine ? static_cast<Window*>(m_multiTextWindow) : m_textWindow;
    child->setColor(color());
}

void Edit::alphaChanged() {
    Window* child = m_multiLine ? static_cast<Window*>(m_multiTextWindow) : m_textWindow;
    child->setAlphaProperty(propertyAlpha());
}

bool Edit::leftButtonDown(Point, std::uint32_t) {
    if (m_editing)
        return true;
    // With Alt held, the notification takes precedence over restoring the default. If neither is
    // set up, the click starts an ordinary edit.
    if (Native::PlatformSupport::current().isAltKeyDown()) {
        if (altClickNotifies) {
            altClicked.emit();
            return true;
        }
        if (defaultValue.valid) {
            m_value = defaultValue;
            showValue();
            edited.emit();
            return true;
        }
    }
    takeFocus();
    if (!m_editing)
        beginInLineEdit();
    return true;
}

bool Edit::keyDown(std::uint32_t key, std::uint32_t, bool) {
    if (key != kKeypadEnter && key != kF2)
        return false;
    // The key counts as handled even in a field that is not editable, where this call does
    // nothing.
    beginInLineEdit();
    return true;
}

void Edit::beginInLineEdit() {
    if (!editable || m_editing)
        return;
    // Emitted before m_text is copied below, so a text that a listener sets now is the one the
    // entry opens with.
    editStarted.emit();
    TestAutomation::passText(String("EditText"), String("InLineEdit"), 0);
    m_editing = true;
    // Clears the flag on any way out, including an exception; a flag left set would block all
    // later edits.
    Util::ScopeExit done([this] { m_editing = false; });
    invalidate();

    const Point anchor{framePosition().x + width() / 2,
                       framePosition().y + (m_multiLine ? 10 : height() / 2)};
    String typed = m_text;
    // The entry runs a modal loop: the field may be gone when it returns.
    const Util::DeletionChecker checker(*this);
    const bool confirmed =
        frame().runNativeTextEntry(anchor, typed, checked_value<int>(width()), m_alignment);
    // The guard writes to a member, so it is disarmed before returning, and nothing of the object
    // may be touched on this path.
    if (checker.wasDeleted()) {
        done.release();
        return;
    }
    // Cleared here and not left to the guard, so that listeners to edited find the field idle and
    // may start another entry.
    m_editing = false;
    invalidate();
    if (!confirmed)
        return;

    std::string kept = applyTypedText(typed).toStdString();
    std::erase_if(kept, [this](char c) { return m_stripped.find(c) != std::string::npos; });
    m_text = String(kept);
    updateDisplay();
    geometryChanged();
    // Sent after a confirmed entry even if the text came out unchanged.
    edited.emit();
}

String Edit::accessibleName() {
    // The inner call runs first, so "Gain Text Edit" loses " Edit" and then " Text".
    return Accessible::withoutEnding(Accessible::withoutEnding(getName(), " Edit"), " Text");
}

bool Edit::setAccessibleValueFromText(const String& text) {
    setText(text);
    // Sent in addition to textChanged, so that listeners treat the new text like one the user
    // typed.
    edited.emit();
    return true;
}

void Edit::connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) {
    // Both signals are needed, since setText emits only textChanged and a typed entry only edited.
    // The slot is copied here and moved in the second call, so the order matters.
    textChanged.connect(slot, token);
    edited.connect(std::move(slot), token);
}

// SimpleEdit

SimpleEdit::SimpleEdit(Frame& frame, Window* parent, const String& name, const String& text)
    : Edit(frame, parent, name, text)
    , m_borders(std::make_unique<Borders>(*this, Borders::Outline, borderColor(),
                                          checked_value<Rect>(Rect(0, width() - 1, 0, height() - 1)))) {
    // Set only once m_borders exists, because the border handlers use it without a check.
    setOwnProperty<unsigned int>(*this, kEditBorderColor, 0xff000000u);
    setOwnProperty<unsigned int>(*this, kEditBackgroundColor, 0xffffffffu);
    propertyChangedSignal("Color").connectM([this] { invalidate(); }, *this);
    setOwnProperty<std::int32_t>(*this, kEditBorderType, 1);
    setOwnProperty<unsigned int>(*this, "Color", 0xff000000u);
}

SimpleEdit::~SimpleEdit() = default;

void SimpleEdit::updateInset() {
    // Depends on both the colour and the style, so each of their handlers calls this after its
    // change.
    m_borderInset = borderColor().valid && m_borders->style() == Borders::ShadowFromTop ? 2 : 0;
}

void SimpleEdit::borderColorChanged() {
    m_borders->setColor(borderColor());
    updateInset();
    invalidate();
}

void SimpleEdit::borderTypeChanged() {
    m_borders->setStyle(getProperty<std::int32_t>(kEditBorderType).valueOr(0));
    updateInset();
    invalidate();
}

void SimpleEdit::backgroundColorChanged() {
    if (textWindow())
        textWindow()->setBackground(checked_value<std::uint32_t>(backgroundColor().valueOr(0u)), 0);
}

void SimpleEdit::draw(DrawContext& dc) {
    // Nothing is painted while the native entry is open, which is why beginInLineEdit invalidates
    // before and after it.
    if (isEditing())
        return;
    const int w = width();
    const int h = height();
    // The colour's top byte is its alpha: 0x80ffffff fills at 128.
    if (backgroundColor().valid)
        dc.drawRect(Rect(0, w - 1, 0, h - 1), DrawContext::DrawMode::Fill, backgroundColor().value,
                    static_cast<std::uint8_t>(backgroundColor().value >> 24));
    const bool bordered = borderColor().valid && m_borders->style() != Borders::None;
    const Rect savedClip = dc.clipRect();
    if (bordered) {
        // The clip is in surface coordinates; the field's rectangle moves
        // with the drawing origin.
        const Point o = dc.origin();
        // With the origin at x = 50, a width of 100 and an inset of 2, the text may use columns 52
        // to 147. The intersection below keeps it inside the clip already in force as well.
        const Rect inner(o.x + m_borderInset, o.x + w - 1 - m_borderInset, o.y + m_borderInset,
                         o.y + h - 1 - m_borderInset);
        dc.setClipRect(savedClip.intersected(inner));
    }
    Window::draw(dc);
    m_borders->setRect(Rect(0, w - 1, 0, h - 1));
    if (bordered) {
        // Restored before the border is drawn, since the border may lie in the strip that the
        // inner clip cuts off.
        dc.setClipRect(savedClip);
        m_borders->draw(dc);
    }
}

} // namespace UI
