#pragma once

#include "params/UI/Point.h"
#include "params/UI/Rounding.h"
#include "params/UI/Size.h"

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

// The longest side of any pixel buffer the toolkit makes: the widest
// screens made are 16384 pixels, and 16384 x 16384 words are 1 GiB.
inline constexpr int kMaxSurfaceSide = 16384;

// The largest pixel buffer worth making: the desktop the window system
// reports (all its monitors), each side at most kMaxSurfaceSide, or that
// square when no desktop is known (headless). Nothing beyond the screen is
// ever seen, so a frame, a pre-rendered picture or a widget's bitmap bigger
// than the screen is made only as big as the screen, its top-left part.
// Any thread: the desktop size is read under its own lock.
Size surfaceSizeLimit();

// `wanted` with each side bounded by surfaceSizeLimit(); sides below 1
// stay as they are.
Size boundedSurfaceSize(Size wanted);

// The one conversion between the frame's pixels and the screen's, which
// every position that crosses between them goes through (Frame's members of
// the same names add the frame's place on the screen). `origin` is the
// screen pixel where frame pixel (0, 0) begins and `scale` the display's
// device pixels per frame pixel. A frame pixel p begins at the screen pixel
// origin + round(p x scale), halves rounded up, where the draw contexts put
// it (Rect::scaled); a screen pixel belongs to the frame pixel whose span
// holds it, so that at scales of 1 and more screenToFrame undoes
// frameToScreen. A size or an offset is a point from origin (0, 0). The
// results saturate at the ends of the int range; a scale that is no usable
// number counts as 1.
Point frameToScreen(Point framePoint, Point origin, float scale) noexcept;
Point screenToFrame(Point screenPoint, Point origin, float scale) noexcept;

} // namespace UI
