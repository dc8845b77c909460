/*
 * Sets up one channel row of the colour picker: the constructor hands the base group its slider
 * and then its label, and geometryChanged lays both out again from the group's own rectangle.
 */
#include "Canvas/UI/Widgets/colorpicker/RGBASliderGroup.h"

#include "Canvas/UI/Widgets/colorpicker/RGBASlider.h"
#include "Canvas/UI/Widgets/display/Text.h"

namespace UI {

namespace {

// Where the channel letter sits left of the group's left edge.
constexpr int kLabelIndent = 15;

} // namespace

RGBASliderGroup::RGBASliderGroup(Frame& frame, Window* parent, const String& name, int channel,
                                 Controller::FloatParam* param)
    : SliderGroup(frame, parent, name, String(""), Horizontal, param) {
    setSlider(new RGBASlider(frame, this, name + " Slider", channel));
    connectSlider();
    setMaxAutoDecimals(0);
    setReadoutDecimals(0);

    static const char* const letters[] = {"R", "G", "B", "A"};
    // A channel outside 0 to 3 gets an empty label rather than an index past the table.
    const char* letter = channel >= 0 && channel < 4 ? letters[channel] : "";
    auto* text = new Text(frame, parent, name + " Label", String(letter), {}, InternalPart, {}, {}, {}, true);
    text->setToolTipSource(this);
    text->setEnabled(true);
    text->pressed.connectM([this] { focusSlider(); }, *this);
    setLabel(text);

    updateReadout();
    syncSliderPosition();
}

void RGBASliderGroup::geometryChanged() {
    if (slider())
        slider()->setGeometry(0, 0, width(), height());
    // The label is a child of the group's parent, so it is placed from rect(): a left edge of 100
    // puts it at 85.
    if (Text* text = label())
        text->move(rect().left - kLabelIndent, rect().top + (height() - text->height()) / 2);
    syncSliderPosition();
}

} // namespace UI
