#pragma once

#include <cstdint>

// The Kaiser window, used to shape the filter bank's prototype and to taper
// designed FIR kernels, and the Bessel function it is built from. Pure
// functions on caller-owned buffers: no allocation, any thread, audio thread
// included.
namespace DSP {

// How applyKaiserWindow rescales the window; any other mode value behaves as
// Mean.
enum WindowNormalisation : std::int32_t {
    Rms = 0,  // the root-mean-square of the window values becomes 1
    Mean = 1, // the mean of the window values becomes 1
    None = 2, // the window as it is, 1 at its centre
};

// Multiplies values[0 .. count-1] by a Kaiser window of that length and shape
// beta, then by the normalisation of the mode. The statistics are those of the
// window, not of the products, so a buffer of ones receives the window itself.
// A count of 1 is the single window value 1; a count of 0 or less does nothing.
void applyKaiserWindow(float* values, int count, double beta, int mode) noexcept;

// The modified Bessel function of the first kind of order 0, by a rational
// approximation that holds about twelve significant digits for |x| up to 15
// (and drifts to a relative 5e-7 at 20); exactly 1 at 0.
double besselI0(double x) noexcept;

} // namespace DSP
