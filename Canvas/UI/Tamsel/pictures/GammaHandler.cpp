/*
 * Turns a frame parameter into a gamma exponent and announces changes. The constructor subscribes
 * to the parameter and then pushes its current value through update, the same path later changes
 * take.
 */
#include "Canvas/UI/Tamsel/pictures/GammaHandler.h"

#include "Canvas/UI/Frame.h"

#include "params/FloatParam.h"

#include <boost/any.hpp>

#include <cmath>

namespace UI::Tamsel {

namespace {

// Values this close to 0 leave colours as they are.
constexpr float kNeutralBand = 1.1920929e-7f;

} // namespace

GammaHandler::GammaHandler(bool disabled, Frame& frame) {
    if (disabled)
        return;
    const boost::any found = frame.valueForKey("GammaCorrection");
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing, so the handler then stays neutral.
    Controller::FloatParam* const* param = boost::any_cast<Controller::FloatParam*>(&found);
    if (!param || !*param)
        return;
    (*param)->valueChanged->connectM([this](const float& value) { update(value); }, *this);
    update((*param)->getValue());
}

GammaHandler::~GammaHandler() = default;

float GammaHandler::exponentFor(float correctionValue) {
    // Maps -100..100 linearly onto 1.4..0.6; a value of 50 gives 1.4 - 0.75 * 0.8 = 0.8.
    return 1.4f - ((correctionValue - (-100.0f)) / 200.0f) * 0.8f;
}

void GammaHandler::update(float value) {
    // A NaN never equals the stored value, so it counts as a change.
    if (value == m_correctionValue)
        return;
    m_correctionValue = value;
    // Both fields are set before the signal, so listeners already read the new state.
    m_gamma = exponentFor(value);
    gammaChanged.emit();
}

std::uint32_t GammaHandler::correctColor(std::uint32_t color) const {
    if (m_correctionValue > -kNeutralBand && m_correctionValue < kNeutralBand)
        return color;
    std::uint32_t result = color & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float k = float((color >> shift) & 0xFFu);
        const float y = std::pow(k / 255.0f, m_gamma) * 255.0f;
        // Rounds to nearest: with exponent 0.8 a channel of 128 gives about 146.9 and becomes 147.
        const auto rounded = static_cast<std::int32_t>(y < 0.0f ? y - 0.5f : y + 0.5f);
        result |= (std::uint32_t(rounded) & 0xFFu) << shift;
    }
    return result;
}

} // namespace UI::Tamsel
