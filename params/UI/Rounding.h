#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace UI {

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3) to an int, truncating in
// float as the scaling rules are written. A value beyond the int range
// saturates and NaN gives 0, so a degenerate scale factor makes an empty or
// clamped size instead of undefined behaviour. Any thread.
inline int roundHalfAway(float value) noexcept {
    const float rounded = std::trunc(value >= 0.0f ? value + 0.5f : value - 0.5f);
    if (rounded != rounded)
        return 0;
    if (rounded >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (rounded < -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

// The int nearest to a 64-bit value: coordinates computed in 64 bits (an
// edge plus a width) saturate instead of wrapping.
inline int saturatedInt(std::int64_t value) noexcept {
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace UI
