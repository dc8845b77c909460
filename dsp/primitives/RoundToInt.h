#pragma once

namespace DSP {

// Nearest int, halves away from zero (2.5 gives 3, -2.5 gives -3).
inline int roundToInt(float x) noexcept {
    return x >= 0.0f ? int(x + 0.5f) : int(x - 0.5f);
}

} // namespace DSP
