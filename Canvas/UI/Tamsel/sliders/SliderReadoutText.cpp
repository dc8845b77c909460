/*
 * Puts a background child behind a text widget and keeps the child's size and alpha in step with
 * it.
 */
#include "Canvas/UI/Tamsel/sliders/SliderReadoutText.h"

#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"

namespace UI::Tamsel {

SliderReadoutText::SliderReadoutText(Frame& frame, Window* parent, const String& name)
    : Text(frame, parent, name, String(""), {}, InternalPart, {}, {}, {}, true) {
    m_background = new ControlBackground(frame, this, name + " Background", 1);
    m_background->setLayoutOrigin(InternalPart);
    // The base constructor cannot reach this class's override, so the background gets its first
    // geometry here.
    geometryChanged();
}

SliderReadoutText::~SliderReadoutText() = default;

void SliderReadoutText::setBackgroundVisible(bool visible) {
    if (visible)
        m_background->show();
    else
        m_background->hide();
}

void SliderReadoutText::draw(DrawContext& dc) {
    Window::draw(dc);
    drawContent(dc);
}

void SliderReadoutText::alphaChanged() {
    Text::alphaChanged();
    if (m_background)
        m_background->setAlphaProperty(ownAlpha());
}

void SliderReadoutText::geometryChanged() {
    // A 20-row text gives a 17-row background on rows 2 to 18.
    if (m_background)
        m_background->setGeometry(0, 2, width(), height() - 3);
}

} // namespace UI::Tamsel
