/*
 * Pins down two generators: one of integers, whose sequence follows from its seed alone, and one
 * of floats within a range given at construction. The tests compare runs of draws, so a change to
 * the arithmetic or the seeding shows up. A draw advances the state it is taken from, so two runs
 * are compared from states that both start fresh.
 */
#include "kvbase/util/Random.h"
#include "kvbase/util/IppRandomState.h"
#include "kvbase/util/Time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Random, SeedOneGivesTheClassicSequence) {
    Util::Random random(1u);
    EXPECT_EQ(random.next(), 41u);
    EXPECT_EQ(random.next(), 18467u);
    EXPECT_EQ(random.next(), 6334u);
    EXPECT_EQ(random.initialSeed(), 1u);
    // The factor is 1/32767, so the largest draw, 32767, scales to 1.
    EXPECT_FLOAT_EQ(random.scale(), 3.0518509e-05f);
}

TEST(Random, ReseedStartsTheSequenceOver) {
    Util::Random random(7u);
    const unsigned int first = random.next();
    random.next();
    random.reseed(7u);
    EXPECT_EQ(random.next(), first);
}

TEST(Random, ValuesStayWithin15Bits) {
    Util::Random random(0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i)
        ASSERT_LE(random.next(), 32767u);
}

TEST(Random, WithoutASeedItSeedsFromTheCalendarTime) {
    // The clock is read on both sides of the construction, so a second that ticks over in between
    // does not fail the test.
    const auto before = static_cast<unsigned int>(Util::calendarTime());
    Util::Random random;
    const auto after = static_cast<unsigned int>(Util::calendarTime());
    EXPECT_GE(random.initialSeed(), before);
    EXPECT_LE(random.initialSeed(), after);
}

std::vector<float> draws(Util::IppRandomState& state, int n) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
        values.push_back(state.next());
    return values;
}

TEST(IppRandomState, ASeedFixesTheSequenceWithinTheRange) {
    Util::IppRandomState first(-2.0f, 3.0f, false, 1234u);
    Util::IppRandomState second(-2.0f, 3.0f, false, 1234u);
    const std::vector<float> a = draws(first, 1000);
    EXPECT_EQ(a, draws(second, 1000));
    float lowest = a[0];
    float highest = a[0];
    for (float v : a) {
        ASSERT_GE(v, -2.0f);
        ASSERT_LT(v, 3.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // Spread over the range, not stuck in a corner of it.
    EXPECT_LT(lowest, -1.5f);
    EXPECT_GT(highest, 2.5f);

    Util::IppRandomState other(-2.0f, 3.0f, false, 1235u);
    EXPECT_NE(a, draws(other, 1000));
}

TEST(IppRandomState, WithoutAGeneratorItDrawsZero) {
    // The flag true leaves the object without a generator. The seed is kept all the same, and the
    // 0 drawn lies outside the range 1 to 2, so it cannot be mistaken for a real draw.
    Util::IppRandomState none(1.0f, 2.0f, true, 5u);
    EXPECT_FALSE(none.hasState());
    EXPECT_EQ(none.next(), 0.0f);
    EXPECT_EQ(none.seed(), 5u);

    Util::IppRandomState released(1.0f, 2.0f, false, 5u);
    EXPECT_GE(released.next(), 1.0f);
    released.release();
    EXPECT_FALSE(released.hasState());
    EXPECT_EQ(released.next(), 0.0f);
}

} // namespace
