#include "Canvas/UI/Tamsel/backgrounds/Box.h"

#include "Canvas/UI/Tamsel/pictures/GammaHandler.h"

namespace UI::Tamsel {

Box::Box(Frame& frame, Window* parent, const String& name, const Appearance& appearance)
    : UI::Box(frame, parent, name, appearance)
    , m_gammaHandler(std::make_unique<GammaHandler>(false, frame)) {
    m_gammaHandler->gammaChanged.connectM([this] { gammaChanged(); }, *this);
    // The handler took a value already in force before anything could
    // listen to it.
    if (m_gammaHandler->correctionValue() != 0.0f)
        gammaChanged();
}

// The handler, and with it the connection, goes before the standard box.
Box::~Box() = default;

void Box::gammaChanged() {
    setBrightness(checked_value<float>(m_gammaHandler->correctionValue()));
}

} // namespace UI::Tamsel
