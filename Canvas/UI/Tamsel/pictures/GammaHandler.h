#pragma once

#include "kvbase/util/Signal.h"
#include "kvbase/util/Trackable.h"

#include <cstdint>

namespace UI {
class Frame;
}

namespace UI::Tamsel {

// Follows the frame's "GammaCorrection" setting (a float parameter of
// -100..100 under that key of the frame's key-value coding) for the family's
// image-drawn windows: they pass `correctionValue` to the image cache and
// reload when `gammaChanged` fires; the tab also corrects single colours.
// Without such a parameter, or when made disabled, the handler stays
// neutral: the value stays 0 and nothing is emitted.
//
// User-interface thread only (the thread that emits the parameter's
// value-changed signal).
class GammaHandler : public Trackable {
public:
    // A parameter already away from 0 emits `gammaChanged` once, here.
    GammaHandler(bool disabled, Frame& frame);
    virtual ~GammaHandler();

    // Emitted after every accepted change of the value.
    Signal<> gammaChanged;

    float correctionValue() const { return m_correctionValue; }
    // The power-curve exponent: 1.4 at -100, 1.0 at 0, 0.6 at +100.
    static float exponentFor(float correctionValue);
    // Red, green and blue through the curve; alpha unchanged.
    std::uint32_t correctColor(std::uint32_t color) const;

private:
    void update(float value);

    float m_correctionValue = 0.0f;
    float m_gamma = 1.0f;
};

} // namespace UI::Tamsel
