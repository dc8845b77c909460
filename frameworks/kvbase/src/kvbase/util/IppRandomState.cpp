#include "kvbase/util/IppRandomState.h"

#include "kvbase/util/Time.h"

#include <cmath>

namespace Util {

IppRandomState::IppRandomState(float low, float high, bool noState, checked_value<unsigned int> seed)
    : m_seed(seed.valid ? seed.value : static_cast<std::uint32_t>(calendarTime())) {
    if (!noState)
        m_state = std::make_unique<State>(State{std::mt19937(m_seed), low, high});
}

IppRandomState::~IppRandomState() = default;

float IppRandomState::next() noexcept {
    if (!m_state)
        return 0.0f;
    // 24 random bits fill a float's mantissa exactly, so u is one of 2^24
    // evenly spaced values in [0, 1) and never rounds up to 1.
    const float u = static_cast<float>(m_state->engine() >> 8) * (1.0f / 16777216.0f);
    const float value = m_state->low + (m_state->high - m_state->low) * u;
    // The product can round onto high itself; keep the interval half-open.
    if (m_state->high > m_state->low && value >= m_state->high)
        return std::nextafter(m_state->high, m_state->low);
    return value;
}

void IppRandomState::release() noexcept {
    m_state.reset();
}

} // namespace Util
