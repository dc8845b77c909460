/*
 * Builds a slider group from a label text, an orientation and a parameter, and lays its labels and
 * slider out around the group's rectangle. The constructor makes the labels, then the optional
 * slider, and applies the label text last. A change of the "Label" property goes through
 * applyLabelText, which splits the text and ends in geometryChanged, where the labels are placed
 * if there is a slider. Values and positions convert both ways, with position 0 set apart while a
 * minimum end value exists; paramChanged sets or clears that value from the parameter's flag.
 */
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include "params/FloatParam.h"

namespace UI {

namespace {

const char* const kLabel = "Label";

} // namespace

SimpleSliderGroup::SimpleSliderGroup(Frame& frame, Window* parent, const String& name,
                                     const String& labelText, int orientation, Controller::FloatParam* param,
                                     bool noSlider)
    : SliderGroup(frame, parent, name, String(""), orientation, param) {
    setLabel(makeLabelText(name + " Label", String("")));
    deleteSecondLabel();
    watchStyledProperty<String>(*this, kLabel, "String", labelText, [this] { applyLabelText(); });

    setUnitLabel(makeLabelText(name + " Unit Label", String("")));
    setLayoutOrigin(LayoutCreated);

    // The first label has to be enabled to receive presses, unlike the second one.
    label()->setEnabled(true);
    label()->pressed.connectM(
        [this] {
            focusSlider();
            labelPressed.emit();
        },
        *this);

    if (!noSlider) {
        auto* s = new Slider(frame, this, name + " Slider", orientation);
        s->setLayoutOrigin(LayoutCreated);
        setSlider(s);
        connectSlider();
        if (orientation == Horizontal)
            setGeometry(rect().left, rect().top, 100, 21);
        else
            setGeometry(rect().left, rect().top, 41, 100);
        updateReadout();
        syncSliderPosition();
        if (Text* readout = s->readout()) {
            readout->setEnabled(true);
            // The connection is bound to the slider, not to the group, because the lambda holds
            // the slider's pointer.
            readout->pressed.connectM([s] { s->openInlineEdit(); }, *s);
        }
    }

    applyLabelText();
    // The label's height is read only after its text is set. A label 14 high stores -16.
    if (orientation == Horizontal && findProperty("Label Y Offset"))
        setOwnProperty<int>(*this, "Label Y Offset", -label()->height() - 2);
    refreshColors(false);
    refresh();
}

SimpleSliderGroup::~SimpleSliderGroup() = default;

Text* SimpleSliderGroup::makeLabelText(const String& name, const String& text) {
    auto* t = new Text(frame(), parent(), name, text, {}, InternalPart, {}, {}, {}, true);
    t->setToolTipSource(this);
    return t;
}

// Only the first line feed splits the text: "A\nB\nC" puts "A" in the first label and "B\nC" in
// the second. The second label is made on demand and deleted as soon as the text has one line
// again.
void SimpleSliderGroup::applyLabelText() {
    const String text = getProperty<String>(kLabel).valueOr(String(""));
    const checked_value<unsigned int> lineFeed = text.indexOf('\n');
    if (lineFeed.valid) {
        const String first = text.left(lineFeed.value);
        const String rest = text.mid(lineFeed.value + 1);
        if (label())
            label()->setText(first);
        if (secondLabel()) {
            secondLabel()->setText(rest);
        } else {
            // Left disabled: presses on it pass through.
            setSecondLabel(makeLabelText(getName() + " Second Label", rest));
        }
    } else {
        if (label())
            label()->setText(text);
        deleteSecondLabel();
    }
    geometryChanged();
}

String SimpleSliderGroup::labelText() {
    return getProperty<String>(kLabel).valueOr(String(""));
}

void SimpleSliderGroup::geometryChanged() {
    Slider* s = slider();
    if (!s)
        return;
    s->setGeometry(0, 0, width(), height());
    // The readout is not a child of the group, so its place depends on where the group is, even
    // when the slider keeps its size.
    s->layoutReadout();
    const Rect r = rect();
    const Point labelOffset = this->labelOffset();
    const Point unitOffset = unitLabelOffset();
    Text* first = label();
    Text* second = secondLabel();
    Text* unit = unitLabel();
    if (s->orientation() == Horizontal) {
        const int middle = r.top + height() / 2;
        if (first) {
            // With two lines the first one moves up. At height 14 the lift is 14 / 2 - 2 = 5, so
            // its top is 5 + 7 = 12 above the middle, while the second line starts at the middle.
            const int lift = second ? first->height() / 2 - 2 : 0;
            first->move(r.left + labelOffset.x, middle + labelOffset.y - lift - first->height() / 2);
            if (second) {
                // Its centre lies half its height below the middle line.
                const int centreX = first->rect().left + first->width() / 2;
                second->move(centreX - second->width() / 2, middle + labelOffset.y);
            }
        }
        if (unit)
            unit->move(r.right + 1 + unitOffset.x, middle + unitOffset.y - unit->height() / 2);
    } else {
        const int centreX = r.left + width() / 2;
        if (first) {
            first->move(centreX + labelOffset.x - first->width() / 2, r.top + labelOffset.y);
            if (second)
                second->move(centreX + labelOffset.x - second->width() / 2, first->rect().bottom - 2);
        }
        if (unit)
            unit->move(centreX + unitOffset.x - unit->width() / 2, r.bottom + 1 + unitOffset.y);
    }
    // Comes after the slider's resize, which can change its maximum and with it the position that
    // belongs to a value.
    syncSliderPosition();
    updateSliderMarker();
}

void SimpleSliderGroup::colorChanged() {
    const std::uint32_t c = color();
    if (labelsFollowColor) {
        if (label())
            label()->setColor(c);
        if (secondLabel())
            secondLabel()->setColor(c);
    }
    if (slider())
        slider()->setColor(c);
}

void SimpleSliderGroup::colorsRefreshed() {
    setStoredLabelColor(0xFF000000u);
    for (Text* text : {label(), secondLabel(), unitLabel()}) {
        if (text)
            text->setColor(0xFF000000u);
    }
}

bool SimpleSliderGroup::mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) {
    if (wheelDisabled)
        return false;
    return SliderGroup::mouseWheel(point, delta, flags);
}

void SimpleSliderGroup::setValue(float value) {
    // The number goes through text, so its precision is what the formatting writes.
    onValueTextEntered(String("%1").arg(value));
}

float SimpleSliderGroup::positionToValue(unsigned int position) {
    // Mirrors valueToPosition: both must treat position 0 as the minimum end value, or a value
    // would not survive the way there and back.
    if (position == 0 && minimumEndValue().valid)
        return minimumEndValue().value;
    return SliderGroup::positionToValue(position);
}

unsigned int SimpleSliderGroup::valueToPosition(float value) {
    // The comparison is exact, so a value slightly above the minimum end value takes the base
    // class's conversion.
    if (minimumEndValue().valid && value == minimumEndValue().value)
        return 0;
    return SliderGroup::valueToPosition(value);
}

void SimpleSliderGroup::updateReadout() {
    if (!fixedReadoutText.isEmpty()) {
        if (slider())
            slider()->setReadoutText(fixedReadoutText);
        return;
    }
    SliderGroup::updateReadout();
}

value_range<float> SimpleSliderGroup::valueRange() {
    // The default of 1 to 0 fails this test and leaves the base range in force; equal ends such as
    // 5 to 5 count as a range.
    if (displayRange.second >= displayRange.first)
        return value_range<float>{displayRange.first, displayRange.second};
    return SliderGroup::valueRange();
}

void SimpleSliderGroup::paramChanged() {
    // Needs a parameter to be set. The minimum is taken from valueRange(), so displayRange decides
    // the end value when it is in use.
    if (param()->getFlag())
        setMinimumEndValue(valueRange().min, String("-Inf"));
    else
        setMinimumEndValue({}, String());
}

} // namespace UI
