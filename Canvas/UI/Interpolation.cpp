#include "Canvas/UI/Interpolation.h"

#include <cmath>
#include <limits>

namespace UI {

namespace {

float lineAt(float x, float x0, float x1, float y0, float y1) {
    return (x - x0) / (x1 - x0) * (y1 - y0) + y0;
}

// Half away from zero, then toward zero into T; a value beyond T's range
// stops at its end rather than being undefined.
template <typename T>
T roundToRange(float y) {
    const float rounded = std::trunc(y >= 0.0f ? y + 0.5f : y - 0.5f);
    // The float nearest to T's maximum may lie just above it: compare with
    // the first value past the range, which is a power of two and exact.
    constexpr float pastMax = static_cast<float>(std::numeric_limits<T>::max() / 2 + 1) * 2.0f;
    if (!(rounded < pastMax))
        return std::isnan(rounded) ? T(0) : std::numeric_limits<T>::max();
    if (rounded <= static_cast<float>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(rounded);
}

} // namespace

std::int32_t lerpInt(std::int32_t x, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
    if (x0 == x1)
        return y0;
    return roundToRange<std::int32_t>(lineAt(float(x), float(x0), float(x1), float(y0), float(y1)));
}

std::uint32_t lerpUnsigned(std::uint32_t x, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                           std::uint32_t y1) {
    if (x0 == x1)
        return y0;
    return roundToRange<std::uint32_t>(lineAt(float(x), float(x0), float(x1), float(y0), float(y1)));
}

Rect lerpRect(std::int32_t x, std::int32_t x0, std::int32_t x1, const Rect& from, const Rect& to) {
    auto edge = [&](int a, int b) {
        return a == b ? a : lerpInt(x, x0, x1, a, b);
    };
    return Rect(edge(from.left, to.left), edge(from.right, to.right), edge(from.top, to.top),
                edge(from.bottom, to.bottom));
}

} // namespace UI
