/*
 * Sets the calling thread's SSE control word by OR-ing three bits into the word it saved, so the
 * rounding mode and the other exception masks carry over unchanged.
 */
#include "kvbase/util/FloatingPoint.h"

#if !defined(__SSE__)
#error "The denormal guard needs an SSE unit"
#endif

#include <xmmintrin.h>

namespace Util::FloatingPoint {

namespace {

constexpr std::uint32_t kFlushToZero = 0x8000;
constexpr std::uint32_t kDenormalExceptionMask = 0x0100;
constexpr std::uint32_t kDenormalsAreZero = 0x0040;

} // namespace

void setFlushToZero(std::uint32_t& saved) noexcept {
    saved = _mm_getcsr();
    _mm_setcsr(saved | kFlushToZero | kDenormalExceptionMask | kDenormalsAreZero);
}

void restore(std::uint32_t saved) noexcept {
    _mm_setcsr(saved);
}

} // namespace Util::FloatingPoint
