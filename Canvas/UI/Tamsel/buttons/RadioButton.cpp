/*
 * Draws a radio button's round indicator with the anti-aliased renderer in one of two looks.
 * draw() turns the checked state and the watched style property into radii and colours and hands
 * them to the static renderIndicator(), which keeps no state. The label's colour comes from the
 * palette at construction and again at each colour refresh.
 */
#include "Canvas/UI/Tamsel/buttons/RadioButton.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/drawing/AGGRenderer.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

const char* const kRadioStyle = "Radio Button Style";
// Source-over onto pixels of straight (not premultiplied) alpha.
constexpr int kRadioStraightSourceOver = 26;
constexpr unsigned int kRingLook = 1;
constexpr std::uint32_t kRingColor = 0xFF737374u;
constexpr std::uint32_t kRingDotColor = 0xFFFFFFFFu;

} // namespace

RadioButton::RadioButton(Frame& frame, Window* parent, const String& name, const String& label,
                         Controller::EnumParam* param, unsigned int buttonNumber, unsigned int style)
    : UI::RadioButton(frame, parent, name, param, buttonNumber) {
    // The style argument is only the property's starting value; draw() reads the property afresh,
    // so a change needs no more than a repaint.
    watchStyledProperty<unsigned int>(*this, kRadioStyle, "UInt", style, [this] { invalidate(); });
    setLabelText(label);
    setLabelYOffset(-1);
    autoSizeToLabel();
    colorLabel();
}

RadioButton::~RadioButton() = default;

// Without a label or a palette entry the colour stays as it was.
void RadioButton::colorLabel() {
    const checked_value<std::uint32_t> color = paletteColor("LabelTextColor");
    if (label() && color.valid)
        label()->setColor(color.value);
}

void RadioButton::colorsRefreshed() {
    colorLabel();
}

void RadioButton::renderIndicator(DrawContext& dc, float centre, std::optional<float> dotRadius,
                                  std::uint32_t dotColor, std::optional<float> discRadius, std::uint32_t discColor,
                                  std::optional<float> ringRadius, std::uint32_t ringColor, float ringWidth) {
    if (!dotRadius && !discRadius && !ringRadius)
        return;
    AGGRenderer painter("Radio button renderer", dc);
    painter.setCompositeOperation(kRadioStraightSourceOver);
    // Painting order matters: the dot has to follow the disc, which would otherwise cover it.
    if (discRadius)
        painter.fillCircle(centre, centre, *discRadius, discColor);
    if (dotRadius)
        painter.fillCircle(centre, centre, *dotRadius, dotColor);
    // The last factor is 0.75 for widths up to 1 and nears 1 as the ring widens: width 2 gives 1 -
    // 0.25 / 4 = 0.9375.
    if (ringRadius)
        painter.strokeCircle(centre, centre, ringWidth, *ringRadius, ringColor,
                             1.0f - 0.25f / std::max(ringWidth * ringWidth, 1.0f));
}

void RadioButton::draw(DrawContext& dc) {
    const bool selected = isChecked();
    if (getProperty<unsigned int>(kRadioStyle).valueOr(0u) == kRingLook) {
        const float centre = 6.0f * frame().scaleFactor();
        renderIndicator(dc, centre, selected ? std::optional<float>(2.0f) : std::nullopt, kRingDotColor,
                        std::nullopt, 0, 5.5f, kRingColor, 1.0f);
    } else {
        const std::uint32_t background = paletteColor("RadioButtonBackgroundColor").valueOr(0u);
        // Unselected, the dot takes the disc's own colour, so it does not stand out.
        const std::uint32_t dot = selected ? paletteColor("RadioButtonOnColor").valueOr(0u) : background;
        renderIndicator(dc, 8.0f, 3.0f, dot, 6.5f, background, 6.5f,
                        paletteColor("RadioButtonOutlineColor").valueOr(0u), 1.0f);
    }
    Window::draw(dc);
}

} // namespace UI::Tamsel
