#include "kvbase/util/FloatingPoint.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace {

// Puts the thread's own mode back whatever a test did to it.
class FloatingPointGuard : public ::testing::Test {
protected:
    void SetUp() override { m_original = _mm_getcsr(); }
    void TearDown() override { _mm_setcsr(m_original); }

private:
    unsigned int m_original = 0;
};

// Through volatiles both ways, so the compiler neither folds nor drops it.
float multiply(float a, float b) {
    volatile float x = a;
    volatile float y = b;
    volatile float product = x * y;
    return product;
}

TEST_F(FloatingPointGuard, RestoresTheCallersExactMode) {
    // Round towards zero, the denormal and divide-by-zero exceptions
    // unmasked, and the sticky precision and underflow flags set: all of it
    // must come back. (Nothing below divides, and no denormal is touched
    // once the mode is back.)
    const std::uint32_t callerMode = (0x1F80u & ~0x0100u & ~0x0200u) | 0x6000u | 0x0020u | 0x0010u;
    _mm_setcsr(callerMode);

    std::uint32_t saved = 0;
    Util::FloatingPoint::setFlushToZero(saved);
    EXPECT_EQ(saved, callerMode);
    EXPECT_EQ(_mm_getcsr(), callerMode | 0x8140u);

    // The guarded code raises a flag of its own, here overflow.
    (void)multiply(1e38f, 1e38f);
    EXPECT_EQ(_mm_getcsr(), callerMode | 0x8140u | 0x0008u);

    Util::FloatingPoint::restore(saved);
    EXPECT_EQ(_mm_getcsr(), callerMode);
}

TEST_F(FloatingPointGuard, DenormalsAreZeroOnlyWhileGuarded) {
    const float denormal = 1e-40f;
    ASSERT_NE(multiply(denormal, 1.0f), 0.0f);

    std::uint32_t saved = 0;
    Util::FloatingPoint::setFlushToZero(saved);
    EXPECT_EQ(multiply(denormal, 1.0f), 0.0f) << "denormal input read as zero";
    EXPECT_EQ(multiply(1e-20f, 1e-20f), 0.0f) << "denormal result flushed";
    Util::FloatingPoint::restore(saved);

    EXPECT_NE(multiply(denormal, 1.0f), 0.0f);
    EXPECT_NE(multiply(1e-20f, 1e-20f), 0.0f);
}

TEST_F(FloatingPointGuard, ANestedGuardPutsBackTheOuterGuardsMode) {
    std::uint32_t outer = 0;
    std::uint32_t inner = 0;
    const std::uint32_t before = _mm_getcsr();
    Util::FloatingPoint::setFlushToZero(outer);
    const std::uint32_t guarded = _mm_getcsr();
    Util::FloatingPoint::setFlushToZero(inner);
    Util::FloatingPoint::restore(inner);
    EXPECT_EQ(_mm_getcsr(), guarded);
    Util::FloatingPoint::restore(outer);
    EXPECT_EQ(_mm_getcsr(), before);
}

} // namespace
