#pragma once

#include "params/UI/Rounding.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Small numeric rules shared by every piece of code that turns logical sizes
// into device pixels or sizes pixel buffers. Plain functions; any thread.
namespace UI {

// The number of 32-bit words of a width x height picture, computed in 64 bits
// (two int dimensions overflow 32 bits long before they exhaust memory); 0
// when either is not positive.
inline std::uint64_t pixelWordCount(int width, int height) noexcept {
    if (width <= 0 || height <= 0)
        return 0;
    return std::uint64_t(width) * std::uint64_t(height);
}

} // namespace UI
