#pragma once

namespace UI {

// The curve along which a slider maps its steps to values. Layouts and the
// style sheet name them "Linear", "Log", "Ratio - Linear", "Ratio - Log",
// "Square Root", "Cube Root", "Quartic Root" and "Mirrored Log", in this
// order; the numbers are what is stored, so the order is fixed.
enum class SliderScaleType : int {
    Linear = 0,
    Log = 1,
    RatioLinear = 2,
    RatioLog = 3,
    SquareRoot = 4,
    CubeRoot = 5,
    QuarticRoot = 6,
    MirroredLog = 7,
};

} // namespace UI
