#pragma once

#include "params/SliderScaleType.h"
#include "params/value_range.h"

// The value-mapping curves of sliders: a step index in [imin, imax] to a
// value in [vmin, vmax] and back to the nearest step, along a scale type.
// centrePercent places the value 1 of the two ratio scales, in percent of
// the index range. Inputs out of their range are clamped first. A type
// number outside the list counts as "Mirrored Log".
//
// Pure functions in 32-bit float arithmetic: no state, no allocation, no
// failure; any thread.
namespace SliderScale {

float indexToValue(UI::SliderScaleType type, unsigned int index, float centrePercent,
                   value_range<unsigned int> indexRange, value_range<float> valueRange) noexcept;

unsigned int valueToIndex(UI::SliderScaleType type, float value, float centrePercent,
                          value_range<unsigned int> indexRange, value_range<float> valueRange) noexcept;

} // namespace SliderScale
