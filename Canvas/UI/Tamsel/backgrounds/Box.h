#pragma once

#include "Canvas/UI/Widgets/display/Box.h"

#include <memory>

namespace UI::Tamsel {

class GammaHandler;

// The standard styled box whose brightness follows the frame's gamma
// setting, so that boxes lighten and darken with the family's pictures. A
// setting already away from 0 when the box is made applies at once.
//
// User-interface thread only.
class Box : public UI::Box {
public:
    Box(Frame& frame, Window* parent, const String& name, const Appearance& appearance);
    ~Box() override;

private:
    void gammaChanged();

    std::unique_ptr<GammaHandler> m_gammaHandler;
};

} // namespace UI::Tamsel
