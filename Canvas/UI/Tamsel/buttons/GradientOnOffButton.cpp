/*
 * Paints an on/off button from the colours of its present state. The four colour properties are
 * bound to fields, and a change runs computeForState, which hands the pair for that state to
 * computeGradient; the result waits in solid, solidColor and gradient until draw reads it. The
 * caption colour is not kept in a field but read from its property by updateLabelColor. Clicks and
 * the toggled signal meet in stateChanged, which renews both fill and caption colour and then
 * repaints.
 */
#include "Canvas/UI/Tamsel/buttons/GradientOnOffButton.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Tamsel/pictures/GradientBands.h"
#include "Canvas/UI/Tamsel/text/Label.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

const char* const kLabelOnColor = "Label On Color";
const char* const kLabelOffColor = "Label Off Color";
// Not 0, so computeForState counts it as set: a state with both colours left at this default gets
// a solid fill.
const std::uint32_t kDefaultButtonColor = 0x000F0F0Fu;

struct GradientColorProperty {
    const char* name;
    std::uint32_t GradientOnOffButton::*field;
};

const GradientColorProperty kGradientColorProperties[] = {
    {"Gradient Start Color On", &GradientOnOffButton::startOnColor},
    {"Gradient End Color On", &GradientOnOffButton::endOnColor},
    {"Gradient Start Color Off", &GradientOnOffButton::startOffColor},
    {"Gradient End Color Off", &GradientOnOffButton::endOffColor},
};

} // namespace

GradientOnOffButton::GradientOnOffButton(Frame& frame, Window* parent, const String& name)
    : OnOffButton(frame, parent, name)
    , gradient(GradientBands::hueSweep()) {
    addStyleClass("GradientOnOffButton");
    for (const GradientColorProperty& color : kGradientColorProperties) {
        bindStyledProperty(*this, color.name, "Color", this->*color.field, kDefaultButtonColor,
                           &GradientOnOffButton::computeForState);
    }
    for (const char* property : {kLabelOnColor, kLabelOffColor}) {
        watchStyledProperty<unsigned int>(*this, property, "Color", kDefaultButtonColor,
                                          [this] { updateLabelColor(); });
    }
    label = new Label(frame, this, "GradientButton Label", String(""), LabelStyleNormal, false);
    label->setLayoutOrigin(LayoutCreated);
    // A press on the label is passed on as a click of the button, since the child lies over the
    // face.
    label->pressed.connectForwarder(clicked);
    toggled.connectM([this] { stateChanged(); }, *this);
}

GradientOnOffButton::~GradientOnOffButton() = default;

void GradientOnOffButton::computeGradient(std::uint32_t start, std::uint32_t end) {
    // Equal ends need no bands. The old gradient stays in memory, but draw does not read it while
    // solid is set.
    if (start == end) {
        solid = true;
        solidColor = start;
        return;
    }
    solid = false;
    solidColor = {};
    // Compared as unsigned: a negative height also takes the cap.
    const unsigned int rows = unsigned(height());
    gradient = GradientBands::interpolate(start, end, rows > GradientBands::kMaxBands ? GradientBands::kMaxBands : rows);
}

void GradientOnOffButton::computeForState() {
    const bool on = isOn();
    const std::uint32_t start = on ? startOnColor : startOffColor;
    const std::uint32_t end = on ? endOnColor : endOffColor;
    // One unset colour is enough to skip the pair: after a switch to on with no end colour, the
    // face still shows the fill of the off state.
    if (start != 0 && end != 0)
        computeGradient(start, end);
}

void GradientOnOffButton::refreshGradient() {
    computeForState();
    updateLabelColor();
}

void GradientOnOffButton::updateLabelColor() {
    label->setColor(getProperty<unsigned int>(isOn() ? kLabelOnColor : kLabelOffColor).valueOr(0u));
}

void GradientOnOffButton::stateChanged() {
    refreshGradient();
    invalidate();
}

void GradientOnOffButton::draw(DrawContext& dc) {
    if (solid && solidColor.valid) {
        dc.drawRect(Rect(0, width() - 1, 0, height() - 1), DrawContext::DrawMode::Fill, solidColor.value,
                    drawAlpha());
    } else {
        // This return also skips Window::draw, so the label is not drawn either.
        if (gradient.empty())
            return;
        GradientBands::draw(dc, gradient, width(), height(), drawAlpha());
    }
    Window::draw(dc);
}

void GradientOnOffButton::onClicked() {
    // The base class handles the click first, so that stateChanged reads the state that results
    // from it.
    OnOffButton::onClicked();
    stateChanged();
}

} // namespace UI::Tamsel
