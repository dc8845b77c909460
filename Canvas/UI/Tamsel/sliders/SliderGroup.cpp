/*
 * Builds a labelled slider control and keeps its parts in step with a set of styled properties.
 * The constructor registers a handler for each property; the caption and range-label handlers lead
 * to updateLabels(), which settles the caption text and then calls layout(). The slider and the
 * range-end labels are children of the group and use its own coordinates, while the caption, its
 * second line and the unit label are siblings placed in the parent's coordinates. Helpers return
 * early while the widgets they need are absent, which lets the constructor register handlers
 * before the slider is made.
 */
#include "Canvas/UI/Tamsel/sliders/SliderGroup.h"

#include "Canvas/UI/Tamsel/sliders/Slider.h"
#include "Canvas/UI/Tamsel/sliders/SliderReadoutText.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/FloatParam.h"

#include <cmath>

namespace UI::Tamsel {

namespace {

const char* const kGroupLabel = "Label";
const char* const kDrawMinMax = "Draw Min/Max Value Labels";
const char* const kMinMaxColor = "Min/Max Label Color";
const char* const kShowUnits = "Show Label For Units";
const char* const kUnitsText = "Text Of Units Label";
const char* const kDecimalPrecision = "Readout Decimal Precision";
const char* const kEditBoxX = "Custom Edit Box X Offset";
const char* const kEditBoxY = "Custom Edit Box Y Offset";
const char* const kSnapStep = "Snap Step While Dragging";
const char* const kSnapWhileEditing = "Snap While Editing";

// Alpha out of 255, so a disabled caption is drawn at a little under half strength (120 / 255 is
// about 0.47).
constexpr std::uint8_t kDisabledCaptionAlpha = 120;

// A magnitude under one millionth is shown as plain zero, so -0.0 or a rounding residue such as
// -0.0000003 brings no minus sign into the label.
String rangeEndText(float value) {
    return String("%1").arg(std::fabs(value) < 0.000001f ? 0.0f : value, 0);
}

} // namespace

SliderGroup::SliderGroup(Frame& frame, Window* parent, const String& name, const String& caption,
                         int orientation, Controller::FloatParam* param)
    : UI::SliderGroup(frame, parent, name, String(""), orientation, param) {
    addStyleClass("SliderGroup");
    editEnabled = false;
    snapTypedValues = false;
    snapQuantum = {};
    setOwnProperty<bool>(*this, "Auto-adjust Readout Decimals", false);

    // The label starts empty and updateLabels() fills it further down. A second label exists only
    // while the caption has a line break, so none is kept here.
    setLabel(makeLabel(name + " Label"));
    deleteSecondLabel();
    // The caption argument is just the default of this property; labelText() reads the property,
    // so a changed property wins over the argument.
    watchStyledProperty<String>(*this, kGroupLabel, "String", caption, [this] { updateLabels(); });

    setUnitLabel(makeLabel(name + " Unit Label"));
    setLayoutOrigin(LayoutCreated);

    label()->setEnabled(true);
    label()->pressed.connectM(
        [this] {
            focusSlider();
            labelClicked.emit();
        },
        *this);

    // This handler can be registered before the two labels exist because updateMinMaxLabels()
    // checks for null. The colour handler below uses them unchecked and has to come after their
    // creation.
    watchStyledProperty<bool>(*this, kDrawMinMax, "Bool", false,
                              [this](bool draw) { updateMinMaxLabels(draw); });
    m_minLabel = new SliderReadoutText(frame, this, "Min Label");
    m_maxLabel = new SliderReadoutText(frame, this, "Max Label");
    const auto applyMinMaxColor = [this] {
        const std::uint32_t c = getProperty<unsigned int>(kMinMaxColor).valueOr(0u);
        m_minLabel->setColor(c);
        m_maxLabel->setColor(c);
    };
    watchStyledProperty<unsigned int>(*this, kMinMaxColor, "Color", 0x000F0F0Fu, applyMinMaxColor);
    for (SliderReadoutText* value : {m_minLabel, m_maxLabel}) {
        value->setBackgroundVisible(false);
        value->setLayoutOrigin(InternalPart);
    }
    applyMinMaxColor();
    updateMinMaxLabels(getProperty<bool>(kDrawMinMax).valueOr(false));

    const auto relabelUnits = [this] {
        updateUnitsLabel();
    };
    watchStyledProperty<bool>(*this, kShowUnits, "Bool", false, relabelUnits);
    bindStyledProperty(*this, kUnitsText, "String", m_unitsText, String("dB"), relabelUnits);
    watchStyledProperty<unsigned int>(*this, kDecimalPrecision, "UInt", 1u, [this](unsigned int decimals) {
        // Clearing the top bit keeps the conversion to int from going negative: 0xFFFFFFFF becomes
        // 2147483647, while 1 stays 1.
        setReadoutDecimals(int(decimals & 0x7FFFFFFF));
    });

    auto* s = new Slider(frame, this, name + " Slider", orientation, Slider::Standard, false);
    // Has to come before connectSlider(), which fetches the slider through familySlider().
    setSlider(s);
    connectSlider();
    s->setLayoutOrigin(LayoutCreated);
    if (orientation == 0)
        setGeometry(rect().left, rect().top, 100, 21);
    else
        setGeometry(rect().left, rect().top, 41, 100);
    updateReadout();
    syncSliderPosition();

    // Runs again now that the slider is set, since layout() places nothing without one.
    updateLabels();

    const auto copyEditBoxOffsets = [this] {
        if (Slider* slider = familySlider()) {
            setOwnProperty<int>(*slider, kEditBoxX, getProperty<int>(kEditBoxX).valueOr(0));
            setOwnProperty<int>(*slider, kEditBoxY, getProperty<int>(kEditBoxY).valueOr(0));
        }
    };
    watchStyledProperty<int>(*this, kEditBoxX, "Int", 0, copyEditBoxOffsets);
    // Of the two registrations only this one runs the handler at once: both offset properties
    // exist by now, so a single copy carries X and Y to the slider.
    watchStyledProperty<int>(*this, kEditBoxY, "Int", 0, copyEditBoxOffsets, HandlerAtStart::Yes);

    watchStyledProperty<float>(
        *this, kSnapStep, "Float", 0.0f,
        [this] {
            // A step that cannot be read empties the quantum instead of leaving the previous one
            // in force.
            const checked_value<float> step = getProperty<float>(kSnapStep);
            snapQuantum = step.valid ? checked_value<double>(step.value) : checked_value<double>{};
        },
        HandlerAtStart::Yes);
    bindStyledProperty(*this, kSnapWhileEditing, "Bool", snapTypedValues, false);

    refreshColors(false);
    refresh();
}

SliderGroup::~SliderGroup() = default;

Text* SliderGroup::makeLabel(const String& name) {
    // Created in the parent window, not in the group, so layout() has to add the group's rect()
    // when it places the label.
    auto* text = new Text(frame(), parent(), name, String(""), {}, InternalPart, {}, {}, {}, true);
    text->setToolTipSource(this);
    return text;
}

Slider* SliderGroup::familySlider() const {
    // The cast is unchecked: whatever slider is set on this group must be a Tamsel Slider, as the
    // constructor's is. Null stays null, and the callers here test for it.
    return static_cast<Slider*>(slider());
}

String SliderGroup::labelText() {
    return getProperty<String>(kGroupLabel).valueOr(String(""));
}

void SliderGroup::updateLabels() {
    const String text = labelText();
    // Only the first line break splits the caption. "Low\nCut" has it at index 3, which gives
    // left(3) = "Low" and mid(4) = "Cut"; a further break stays in the second text.
    const checked_value<unsigned int> lineBreak = text.indexOf('\n');
    if (lineBreak.valid) {
        if (label())
            label()->setText(text.left(lineBreak.value));
        if (!secondLabel())
            setSecondLabel(makeLabel(getName() + " Second Label"));
        secondLabel()->setText(text.mid(lineBreak.value + 1));
        // A label created just now has missed the last colorsRefreshed(), so it is given its
        // colour here.
        secondLabel()->setColor(labelColor());
    } else {
        if (label())
            label()->setText(text);
        deleteSecondLabel();
    }
    layout();
}

void SliderGroup::updateMinMaxLabels(bool show) {
    if (!m_minLabel || !m_maxLabel)
        return;
    // The texts are renewed even when the labels are to be hidden, so they are current the next
    // time they are shown.
    const value_range<float> range = param()->getRange();
    m_minLabel->setText(rangeEndText(range.min));
    m_maxLabel->setText(rangeEndText(range.max));
    if (!show) {
        m_minLabel->hide();
        m_maxLabel->hide();
    } else {
        m_minLabel->move(0, 0);
        // In group coordinates: with a group 100 wide and a label 18 wide, the label starts at x =
        // 82 and ends flush with the right edge.
        m_maxLabel->move(width() - m_maxLabel->width(), 0);
        m_minLabel->sendBehind(nullptr);
        m_maxLabel->sendBehind(nullptr);
        m_minLabel->show();
        m_maxLabel->show();
    }
    updateLabels();
}

void SliderGroup::updateUnitsLabel() {
    Slider* s = familySlider();
    if (!s)
        return;
    s->showUnitsLabel(getProperty<bool>(kShowUnits).valueOr(false));
    s->setUnitsText(m_unitsText);
}

void SliderGroup::layout() {
    Slider* s = familySlider();
    if (!s)
        return;
    s->setGeometry(0, 0, width(), height());
    // The readout and the units label live in the group's parent: a move
    // that leaves the slider's size alone changes nothing for the slider,
    // so they are placed again here.
    s->layoutReadout();
    if (s->unitsLabel() && s->unitsLabel()->isVisible())
        s->showUnitsLabel(true);
    // From here on positions are in the parent's coordinates, hence the group's own rect() in each
    // of them.
    const Rect r = rect();
    const int w = width();
    const int h = height();
    const Point lo = labelOffset();
    const Point uo = unitLabelOffset();
    Text* caption = label();
    Text* second = secondLabel();
    Text* unit = unitLabel();
    if (s->orientation() == 0) {
        if (caption) {
            caption->move(r.left + 2 + lo.x, caption->rect().top);
            const int b = second ? caption->height() / 2 - 2 : 0;
            caption->setCenterY(r.top + h / 2 + lo.y - b - 1);
            if (second) {
                second->setCenterX(caption->rect().left + caption->width() / 2);
                second->setCenterY(r.top + h / 2 + lo.y + second->height() / 2);
            }
        }
        if (unit) {
            unit->move(r.right + uo.x + 1, unit->rect().top);
            unit->setCenterY(r.top + h / 2 + uo.y);
        }
    } else {
        if (caption) {
            caption->setCenterX(r.left + w / 2 + lo.x);
            caption->move(caption->rect().left, r.top + lo.y - 1);
            if (second) {
                second->setCenterX(caption->rect().left + caption->width() / 2);
                // The second line starts two pixels above the caption's bottom, which draws the
                // pair together.
                second->move(second->rect().left, caption->rect().bottom - 2);
            }
        }
        if (unit) {
            unit->setCenterX(r.left + w / 2 + uo.x);
            unit->move(unit->rect().left, r.bottom + 1 + uo.y);
        }
    }
    s->unitsLabelXGap = uo.x;
    s->unitsLabelYGap = uo.y;
    syncSliderPosition();
    updateSliderMarker();
}

void SliderGroup::setValue(float value) {
    // Takes the same path as typed text, so a value set from code is handled like one entered by
    // hand and carries only the precision of its formatted text.
    onValueTextEntered(String("%1").arg(value));
}

void SliderGroup::connectSlider() {
    UI::SliderGroup::connectSlider();
    Slider* s = familySlider();
    if (!s)
        return;
    s->readoutPressed.connectForwarder(readoutPressed);
    s->readoutRightPressed.connectM(
        [this](const Point& at, unsigned int flags) {
            // The point is made relative to the group: with the group at (100, 50) in the frame,
            // (130, 60) becomes (30, 10).
            rightButtonDown(Point{at.x - framePosition().x, at.y - framePosition().y}, flags);
        },
        *this);
    if (s->readout())
        s->readout()->setToolTipSource(this);
}

void SliderGroup::paramChanged() {
    // The empty pair in the other branch clears the "-Inf" text that an earlier state of the
    // parameter may have set.
    if (param()->getFlag())
        setMinimumEndValue(param()->getRange().min, String("-Inf"));
    else
        setMinimumEndValue({}, String());
    // The range may have changed too, so the end labels are rewritten.
    updateMinMaxLabels(getProperty<bool>(kDrawMinMax).valueOr(false));
}

void SliderGroup::layoutLoaded() {
    updateReadout();
    updateUnitsLabel();
}

void SliderGroup::enabledChanged(bool enabled) {
    if (Slider* s = familySlider())
        s->setActive(enabled);
    if (label())
        label()->applyAlpha(enabled ? 255 : kDisabledCaptionAlpha);
}

void SliderGroup::geometryChanged() {
    layout();
}

void SliderGroup::colorChanged() {
    if (slider())
        slider()->setColor(color());
}

void SliderGroup::colorsRefreshed() {
    const std::uint32_t c = paletteColor("LabelTextColor").valueOr(0u);
    // Stored as well as applied, so that a second label created later by updateLabels() can take
    // its colour from labelColor().
    setStoredLabelColor(c);
    if (label())
        label()->setColor(c);
    if (secondLabel())
        secondLabel()->setColor(c);
}

} // namespace UI::Tamsel
