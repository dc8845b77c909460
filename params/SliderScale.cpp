/*
 * Converts a slider's step index to a float value and back along a chosen curve. Both entry points
 * copy the two ranges into one float struct, clamp the input and hand it to a function per curve;
 * on the way back to an index the result is rounded and then narrowed by toIndex. The ratio and
 * mirrored curves split the steps at a pivot, where the value is 1 or 0, and treat the lower side
 * as a reflection of the upper. Both directions must derive that pivot from the same helper, or an
 * index would not survive the round trip. No state is kept between calls.
 */
#include "params/SliderScale.h"

#include <cmath>

namespace SliderScale {
namespace {

// Every step below is 32-bit float arithmetic on purpose: sliders stored
// with one of these curves must land on the same steps everywhere.

struct Ranges {
    // Index bounds are held as floats, which represent whole numbers exactly only up to 16777216
    // (2^24).
    float imin;
    float imax;
    float vmin;
    float vmax;
};

// A NaN fails both comparisons and comes out unchanged.
float clampTo(float x, float low, float high) {
    if (x < low)
        return low;
    return high < x ? high : x;
}

unsigned int clampIndex(unsigned int n, value_range<unsigned int> range) {
    if (n < range.min)
        return range.min;
    return range.max < n ? range.max : n;
}

// Halves go away from zero.
float roundHalfAway(float x) {
    return x >= 0.0f ? std::trunc(x + 0.5f) : std::trunc(x - 0.5f);
}

// A step index out of a float result. Sane inputs give a whole number within
// the index range already; the guard keeps odd ranges (a centre or zero
// index outside the steps, a NaN value) from an undefined conversion.
unsigned int toIndex(float x, float fallback) {
    // The caller passes the index minimum as fallback, so a NaN result lands on the first step.
    if (std::isnan(x))
        x = fallback;
    // Written as a negated test so that a NaN fallback also ends at 0.
    if (!(x > 0.0f))
        return 0;
    // The bound is 2^32 because 0xFFFFFFFF has no exact float; the largest float below 2^32 still
    // fits the cast.
    if (x >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<unsigned int>(x);
}

// Stands in a huge but finite negative number for log10(0), because subtracting two infinities
// would give NaN in the interpolations.
float safeLog(float x) {
    if (-1e-36f < x && x < 1e-36f)
        return -1e35f;
    return std::log10(x);
}

float sign(float x) {
    return x < 0.0f ? -1.0f : 1.0f;
}

// Takes the root of the magnitude and puts the sign back, so ranges that cross zero work: for k =
// 2, -9 gives -3, and powerOf turns -3 into -9 again.
float rootOf(int k, float v) {
    const float magnitude = std::fabs(v);
    switch (k) {
    case 2:
        return sign(v) * std::sqrt(magnitude);
    case 3:
        return sign(v) * std::pow(magnitude, 0.33333334f);
    default:
        return sign(v) * std::pow(magnitude, 0.25f);
    }
}

float powerOf(int k, float r) {
    switch (k) {
    case 2:
        return sign(r) * r * r;
    case 3:
        return r * r * r;
    default:
        return sign(r) * r * r * r * r;
    }
}

// A log scale needs positive ends; a range that reaches zero or below is
// shifted up by a tenth of its width past its minimum.
void logSpan(float vmin, float vmax, float& e0, float& e1) {
    if (vmin > 0.0f) {
        e0 = vmin;
        e1 = vmax;
        return;
    }
    // For 0 to 100 this gives 10 and 110. Any shifted range of non-zero width has ends in the
    // ratio 11 to 1, so the curve has the same shape whatever the width.
    const float width = vmax - vmin;
    e0 = width / 10.0f;
    e1 = width + width / 10.0f;
}

float fraction(float n, float a, float b) {
    return (n - a) / (b - a);
}

// The log mapping over the index range [a, b] and the value range [x, y],
// without rounding; "Log" itself and the sub-ranges of "Ratio - Log" and
// "Mirrored Log" use it.
float logIndexToValue(float n, float a, float b, float x, float y) {
    n = clampTo(n, a, b);
    float e0 = 0.0f;
    float e1 = 0.0f;
    logSpan(x, y, e0, e1);
    float exponent = safeLog(e0);
    // Interpolates the exponent, not the value; a single-step range would divide 0 by 0 here.
    if (a != b)
        exponent = safeLog(e0) + fraction(n, a, b) * (safeLog(e1) - safeLog(e0));
    if (e0 == e1)
        return x;
    // Maps the shifted span back onto [x, y]. With steps 0 to 10 and values 0 to 100, step 5 gives
    // 10^1.52 = 33.2 in the span 10 to 110, hence a value of about 23.2.
    return x + (std::pow(10.0f, exponent) - e0) / (e1 - e0) * (y - x);
}

float logValueToIndex(float v, float a, float b, float x, float y) {
    v = clampTo(v, x, y);
    float e0 = 0.0f;
    float e1 = 0.0f;
    logSpan(x, y, e0, e1);
    float e = e0;
    if (x != y)
        e = e0 + (v - x) / (y - x) * (e1 - e0);
    // Compares the logarithms, since their difference is the divisor below.
    if (safeLog(e0) == safeLog(e1))
        return a;
    return a + (safeLog(e) - safeLog(e0)) / (safeLog(e1) - safeLog(e0)) * (b - a);
}

// Rounded to a whole step so that an index can equal it exactly and yield exactly 1: 50 percent of
// steps 0 to 15 is 7.5, so 8.
float centreIndex(const Ranges& r, float centrePercent) {
    return roundHalfAway(r.imin + (r.imax - r.imin) * centrePercent / 100.0f);
}

// ---- index to value ----

float linearValue(float n, const Ranges& r) {
    if (r.imin == r.imax)
        return r.vmin;
    return r.vmin + fraction(n, r.imin, r.imax) * (r.vmax - r.vmin);
}

// Moves linearly between the roots of the ends, then raises the result: for k = 2, step 5 of 0 to
// 10 over values 0 to 100 has root 5 and value 25.
float rootValue(int k, float n, const Ranges& r) {
    float root = rootOf(k, r.vmin);
    if (r.imin != r.imax)
        root = rootOf(k, r.vmin) + fraction(n, r.imin, r.imax) * (rootOf(k, r.vmax) - rootOf(k, r.vmin));
    return powerOf(k, root);
}

float ratioLinearValue(float n, const Ranges& r, float c) {
    if (n == c)
        return 1.0f;
    if (n > c)
        return 1.0f + (n - c) / (r.imax - c) * (r.vmax - 1.0f);
    // Reflects the index so that the centre maps to imin and imin to the centre. With steps 0 to
    // 10, centre 5 and values 0.25 to 4, step 8 gives 2.8; step 2 reflects to 3 and gives 1 / 2.8.
    const float mirrored = clampTo(c + r.imin - n, r.imin, c);
    if (c == r.imin)
        return 1.0f;
    return 1.0f / (1.0f + (mirrored - r.imin) / (c - r.imin) * (1.0f / r.vmin - 1.0f));
}

float ratioLogValue(float n, const Ranges& r, float c) {
    if (n == c)
        return 1.0f;
    if (n > c)
        return logIndexToValue(n, c, r.imax, 1.0f, r.vmax);
    // Runs the upper curve over 1 to 1/vmin and inverts it, so equal distances from the centre
    // give reciprocal values when vmax is 1/vmin.
    return 1.0f / logIndexToValue(r.imin + c - n, r.imin, c, 1.0f, 1.0f / r.vmin);
}

// The curve splits at zero, so the range has to contain it; a bound of exactly 0 counts.
bool mirroredLogApplies(const Ranges& r) {
    return !(r.vmin > 0.0f || r.vmax < 0.0f);
}

float zeroIndex(const Ranges& r) {
    if (r.vmax == 0.0f)
        return r.imax;
    if (r.vmin == 0.0f)
        return r.imin;
    const float below = safeLog(-r.vmin);
    const float above = safeLog(r.vmax);
    // The logarithms of the ends cancel for a range such as -1 to 1, and their sum is the divisor
    // below.
    if (above == -below)
        return r.imin;
    // Shares the steps in proportion to the logarithms of the ends: -10 to 1000 gives 1 and 3, so
    // zero sits at step 25 of 0 to 100.
    return roundHalfAway(r.imin + below / (below + above) * (r.imax - r.imin));
}

float mirroredLogValue(float n, const Ranges& r) {
    if (!mirroredLogApplies(r))
        return 0.0f;
    const float z = zeroIndex(r);
    // The ends are tested before the zero index, which can coincide with one of them; they then
    // return the exact bounds.
    if (n == r.imin)
        return r.vmin;
    if (n == r.imax)
        return r.vmax;
    if (n == z)
        return 0.0f;
    if (n > z)
        return logIndexToValue(n, z, r.imax, 0.0f, r.vmax);
    return -logIndexToValue(r.imin + z - n, r.imin, z, 0.0f, -r.vmin);
}

// ---- value to index (unrounded where the curve rounds itself) ----

float linearIndex(float v, const Ranges& r) {
    if (r.vmin == r.vmax)
        return r.imin;
    return roundHalfAway(r.imin + (v - r.vmin) / (r.vmax - r.vmin) * (r.imax - r.imin));
}

float logIndex(float v, const Ranges& r) {
    return roundHalfAway(logValueToIndex(v, r.imin, r.imax, r.vmin, r.vmax));
}

float rootIndex(int k, float v, const Ranges& r) {
    const float low = rootOf(k, r.vmin);
    const float high = rootOf(k, r.vmax);
    if (low == high)
        return r.imin;
    return roundHalfAway(r.imin + (rootOf(k, v) - low) / (high - low) * (r.imax - r.imin));
}

float ratioLinearIndex(float v, const Ranges& r, float c) {
    // Must come before the reciprocal of v is taken further down.
    if (v <= 0.0f)
        return r.imin;
    if (v == 1.0f)
        return c;
    if (v > 1.0f) {
        if (r.vmax == 1.0f)
            return c;
        return roundHalfAway(c + (v - 1.0f) / (r.vmax - 1.0f) * (r.imax - c));
    }
    if (1.0f / r.vmin == 1.0f)
        return r.imin;
    // Position below the centre on the reciprocal scale: with vmin 0.25, a value of 1 / 2.8 gives
    // 1.8 / 3 = 0.6, which is step 2 for a centre of 5 and imin 0.
    const float t = (1.0f / v - 1.0f) / (1.0f / r.vmin - 1.0f);
    return roundHalfAway(c - t * (c - r.imin));
}

float ratioLogIndex(float v, const Ranges& r, float c) {
    if (v <= 0.0f)
        return r.imin;
    if (v == 1.0f)
        return c;
    if (v > 1.0f)
        return roundHalfAway(logValueToIndex(v, c, r.imax, 1.0f, r.vmax));
    // Rounds the reflected index before reflecting it back, so a half step moves away from the
    // centre: 2.5 becomes 3, and with a centre of 5 and imin 0 the answer is 2.
    return r.imin + c - roundHalfAway(logValueToIndex(1.0f / v, r.imin, c, 1.0f, 1.0f / r.vmin));
}

float mirroredLogIndex(float v, const Ranges& r) {
    if (!mirroredLogApplies(r))
        return 0.0f;
    const float z = zeroIndex(r);
    if (v == 0.0f)
        return z;
    if (v > 0.0f)
        return roundHalfAway(logValueToIndex(v, z, r.imax, 0.0f, r.vmax));
    return z + r.imin - roundHalfAway(logValueToIndex(-v, r.imin, z, 0.0f, -r.vmin));
}

Ranges toRanges(value_range<unsigned int> indexRange, value_range<float> valueRange) {
    return {static_cast<float>(indexRange.min), static_cast<float>(indexRange.max), valueRange.min,
            valueRange.max};
}

} // namespace

float indexToValue(UI::SliderScaleType type, unsigned int index, float centrePercent,
                   value_range<unsigned int> indexRange, value_range<float> valueRange) noexcept {
    const Ranges r = toRanges(indexRange, valueRange);
    const float n = static_cast<float>(clampIndex(index, indexRange));
    switch (type) {
    case UI::SliderScaleType::Linear:
        return linearValue(n, r);
    case UI::SliderScaleType::Log:
        return logIndexToValue(n, r.imin, r.imax, r.vmin, r.vmax);
    case UI::SliderScaleType::RatioLinear:
        return ratioLinearValue(n, r, centreIndex(r, centrePercent));
    case UI::SliderScaleType::RatioLog:
        return ratioLogValue(n, r, centreIndex(r, centrePercent));
    case UI::SliderScaleType::SquareRoot:
        return rootValue(2, n, r);
    case UI::SliderScaleType::CubeRoot:
        return rootValue(3, n, r);
    case UI::SliderScaleType::QuarticRoot:
        return rootValue(4, n, r);
    // Any type without a case of its own takes the mirrored log curve, here and in valueToIndex.
    default:
        return mirroredLogValue(n, r);
    }
}

unsigned int valueToIndex(UI::SliderScaleType type, float value, float centrePercent,
                          value_range<unsigned int> indexRange, value_range<float> valueRange) noexcept {
    const Ranges r = toRanges(indexRange, valueRange);
    // Clamped before the curve is chosen, so the curve functions can assume a value inside the
    // range, NaN aside.
    const float v = clampTo(value, r.vmin, r.vmax);
    float index = 0.0f;
    switch (type) {
    case UI::SliderScaleType::Linear:
        index = linearIndex(v, r);
        break;
    case UI::SliderScaleType::Log:
        index = logIndex(v, r);
        break;
    case UI::SliderScaleType::RatioLinear:
        index = ratioLinearIndex(v, r, centreIndex(r, centrePercent));
        break;
    case UI::SliderScaleType::RatioLog:
        index = ratioLogIndex(v, r, centreIndex(r, centrePercent));
        break;
    case UI::SliderScaleType::SquareRoot:
        index = rootIndex(2, v, r);
        break;
    case UI::SliderScaleType::CubeRoot:
        index = rootIndex(3, v, r);
        break;
    case UI::SliderScaleType::QuarticRoot:
        index = rootIndex(4, v, r);
        break;
    default:
        index = mirroredLogIndex(v, r);
        break;
    }
    return toIndex(index, r.imin);
}

} // namespace SliderScale
