/*
 * Picks which of two image sets a nine-part field shows. Hover and the owner's mark are separate
 * flags, and updateImage combines them, so the highlight goes only once both are clear. Each
 * setter stores its value first and then asks for the image.
 */
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"

namespace UI::Tamsel {

ControlBackground::ControlBackground(Frame& frame, Window* parent, const String& name,
                                     std::int32_t highlightMode)
    : NinePartImage(frame, parent, name, kDefaultBase, 1)
    , m_highlightEnabled(highlightMode == 1)
    , m_baseImage(kDefaultBase) {
    addProperty<unsigned int>("Ruler Border Color", "Color",
                              styleUnsigned("Ruler Border Color").valueOr(0xFF808084u));
    // Hover changes nothing without highlighting, so mouse moves are requested only with it.
    if (m_highlightEnabled)
        setWantsMouseMoves(true);
    setGeometry(0, 0, 100, 100);
}

ControlBackground::~ControlBackground() = default;

void ControlBackground::setBaseImage(const String& base) {
    m_baseImage = base;
    // Without highlighting the state never changes the set, but a new base
    // is still shown.
    if (m_highlightEnabled)
        updateImage();
    else
        setImageBase(m_baseImage);
}

void ControlBackground::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    updateImage();
}

void ControlBackground::updateImage() {
    if (!m_highlightEnabled)
        return;
    // The suffix is added to the current base, so a set "X" needs a matching "XHighlight".
    setImageBase(m_mouseOver || m_highlighted ? m_baseImage + "Highlight" : m_baseImage);
}

void ControlBackground::mouseEnter() {
    m_mouseOver = true;
    updateImage();
}

void ControlBackground::mouseLeave() {
    m_mouseOver = false;
    updateImage();
}

} // namespace UI::Tamsel
