/*
 * Checks the conversions between a slider's step index and its value for each scale type, with
 * tables of cases run by GoogleTest. One suite goes from step to value within a tolerance, one
 * from value to an exact step, and the last chains the two and expects every step back. The tables
 * also fix the edge cases: input outside the range, ranges of a single step or zero width, NaN,
 * and a type number that is not a known one. The suites share no state, so a case can be added to
 * any table by itself.
 */
#include "params/SliderScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using UI::SliderScaleType;

// One row gives the whole input of a conversion and its expected value. The rows are positional
// aggregates, so the field order must match the tables.
struct IndexCase {
    // Printed when the check fails, because the generated test names hold only a number.
    const char* what;
    SliderScaleType type;
    value_range<unsigned int> indices;
    value_range<float> values;
    // Where the ratio curves reach the value 1: with steps 0 to 100, a centre of 50 puts 1 at step
    // 50. The rows of other curves just carry 50.
    float centre;
    unsigned int index;
    float value;
    float tolerance; // relative
};

class IndexToValueTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexToValueTest, GivesTheValueOfTheStep) {
    const IndexCase& c = GetParam();
    const float value = SliderScale::indexToValue(c.type, c.index, c.centre, c.indices, c.values);
    // The tolerance scales with the expected value, so 200 with 1e-5 allows about 0.002. The added
    // 1e-6 keeps rows that expect 0, or have a zero tolerance, from demanding bit equality.
    EXPECT_NEAR(value, c.value, std::fabs(c.value) * c.tolerance + 1e-6f) << c.what;
}

// Worked rows: log from 20 to 20000 spans three decades over 300 steps, so step 100 gives 200.
// Below the centre the ratio linear curve is linear in the reciprocal: step 25 lies halfway
// between 1/0.5 = 2 and 1, and 1/1.5 is 2/3. The root curves are linear in the root, so step 75 of
// -8 to 8 has cube root 1. Mirrored log puts zero at step 100 of 300, matching one decade up to 10
// and two up to 100, and gives 0 when the range has no zero. Steps past the end are clamped.
INSTANTIATE_TEST_SUITE_P(
    Curves, IndexToValueTest,
    ::testing::Values(
        IndexCase{"linear middle", SliderScaleType::Linear, {0, 100}, {0.0f, 1.0f}, 50.0f, 50, 0.5f, 0.0f},
        IndexCase{
            "linear past the end", SliderScaleType::Linear, {0, 100}, {0.0f, 1.0f}, 50.0f, 150, 1.0f, 0.0f},
        IndexCase{"linear one step", SliderScaleType::Linear, {7, 7}, {2.0f, 3.0f}, 50.0f, 9, 2.0f, 0.0f},
        IndexCase{"log one decade up",
                  SliderScaleType::Log,
                  {0, 300},
                  {20.0f, 20000.0f},
                  50.0f,
                  100,
                  200.0f,
                  1e-5f},
        IndexCase{"log two decades up",
                  SliderScaleType::Log,
                  {0, 300},
                  {20.0f, 20000.0f},
                  50.0f,
                  200,
                  2000.0f,
                  1e-5f},
        IndexCase{
            "log from zero, first", SliderScaleType::Log, {0, 100}, {0.0f, 100.0f}, 50.0f, 0, 0.0f, 0.0f},
        IndexCase{
            "log from zero, last", SliderScaleType::Log, {0, 100}, {0.0f, 100.0f}, 50.0f, 100, 100.0f, 1e-5f},
        IndexCase{"log one step", SliderScaleType::Log, {3, 3}, {20.0f, 200.0f}, 50.0f, 3, 20.0f, 1e-6f},
        IndexCase{"ratio linear centre",
                  SliderScaleType::RatioLinear,
                  {0, 100},
                  {0.5f, 4.0f},
                  50.0f,
                  50,
                  1.0f,
                  0.0f},
        IndexCase{
            "ratio linear top", SliderScaleType::RatioLinear, {0, 100}, {0.5f, 4.0f}, 50.0f, 100, 4.0f, 0.0f},
        IndexCase{"ratio linear bottom",
                  SliderScaleType::RatioLinear,
                  {0, 100},
                  {0.5f, 4.0f},
                  50.0f,
                  0,
                  0.5f,
                  0.0f},
        IndexCase{"ratio linear quarter",
                  SliderScaleType::RatioLinear,
                  {0, 100},
                  {0.5f, 4.0f},
                  50.0f,
                  25,
                  2.0f / 3.0f,
                  1e-6f},
        IndexCase{
            "ratio log centre", SliderScaleType::RatioLog, {0, 100}, {0.1f, 10.0f}, 50.0f, 50, 1.0f, 0.0f},
        IndexCase{
            "ratio log top", SliderScaleType::RatioLog, {0, 100}, {0.1f, 10.0f}, 50.0f, 100, 10.0f, 1e-5f},
        IndexCase{
            "ratio log bottom", SliderScaleType::RatioLog, {0, 100}, {0.1f, 10.0f}, 50.0f, 0, 0.1f, 1e-5f},
        IndexCase{"ratio log halfway up",
                  SliderScaleType::RatioLog,
                  {0, 100},
                  {0.01f, 100.0f},
                  50.0f,
                  75,
                  10.0f,
                  1e-5f},
        IndexCase{"square root middle",
                  SliderScaleType::SquareRoot,
                  {0, 100},
                  {0.0f, 16.0f},
                  50.0f,
                  50,
                  4.0f,
                  1e-6f},
        IndexCase{
            "cube root middle", SliderScaleType::CubeRoot, {0, 100}, {-8.0f, 8.0f}, 50.0f, 75, 1.0f, 1e-5f},
        IndexCase{"quartic root first",
                  SliderScaleType::QuarticRoot,
                  {0, 100},
                  {-16.0f, 0.0f},
                  50.0f,
                  0,
                  -16.0f,
                  1e-6f},
        IndexCase{"quartic root middle",
                  SliderScaleType::QuarticRoot,
                  {0, 100},
                  {0.0f, 16.0f},
                  50.0f,
                  50,
                  1.0f,
                  1e-6f},
        IndexCase{"mirrored log zero",
                  SliderScaleType::MirroredLog,
                  {0, 300},
                  {-10.0f, 100.0f},
                  50.0f,
                  100,
                  0.0f,
                  0.0f},
        IndexCase{"mirrored log first",
                  SliderScaleType::MirroredLog,
                  {0, 300},
                  {-10.0f, 100.0f},
                  50.0f,
                  0,
                  -10.0f,
                  0.0f},
        IndexCase{"mirrored log last",
                  SliderScaleType::MirroredLog,
                  {0, 300},
                  {-10.0f, 100.0f},
                  50.0f,
                  300,
                  100.0f,
                  0.0f},
        IndexCase{"mirrored log without zero",
                  SliderScaleType::MirroredLog,
                  {0, 300},
                  {1.0f, 100.0f},
                  50.0f,
                  30,
                  0.0f,
                  0.0f},
        IndexCase{"unknown type is mirrored log",
                  static_cast<SliderScaleType>(42),
                  {0, 300},
                  {-10.0f, 100.0f},
                  50.0f,
                  0,
                  -10.0f,
                  0.0f}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return "case" + std::to_string(info.index); });

// The reverse of IndexCase: a value goes in and a step is expected. No tolerance is needed, since
// steps are whole numbers.
struct ValueCase {
    // Shown on failure, as the test names are only numbered.
    const char* what;
    SliderScaleType type;
    value_range<unsigned int> indices;
    value_range<float> values;
    float centre;
    float value;
    unsigned int index;
};

class ValueToIndexTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueToIndexTest, GivesTheNearestStep) {
    const ValueCase& c = GetParam();
    // The arguments are in the same order as for indexToValue, with the value in place of the
    // step.
    EXPECT_EQ(SliderScale::valueToIndex(c.type, c.value, c.centre, c.indices, c.values), c.index) << c.what;
}

// Worked rows: 0.375 of 100 steps is 37.5, which rounds up to 38. For ratio linear, 2/3 has the
// reciprocal 1.5, halfway from 2 to 1, hence step 25; a value that is not positive has no usable
// reciprocal and gives the first step. A range of zero width also gives the first step instead of
// dividing by zero, and so does NaN, which compares false with both limits. The mirrored log sends
// 0 to the step where its two halves meet, which is the last or first step when the range ends or
// begins at 0.
INSTANTIATE_TEST_SUITE_P(
    Curves, ValueToIndexTest,
    ::testing::Values(
        ValueCase{
            "linear half rounds up", SliderScaleType::Linear, {0, 100}, {0.0f, 1.0f}, 50.0f, 0.375f, 38},
        ValueCase{
            "linear below the range", SliderScaleType::Linear, {10, 20}, {0.0f, 1.0f}, 50.0f, -5.0f, 10},
        ValueCase{"linear zero width", SliderScaleType::Linear, {4, 9}, {2.0f, 2.0f}, 50.0f, 7.0f, 4},
        ValueCase{
            "log two decades up", SliderScaleType::Log, {0, 300}, {20.0f, 20000.0f}, 50.0f, 2000.0f, 200},
        ValueCase{"log zero width", SliderScaleType::Log, {4, 9}, {5.0f, 5.0f}, 50.0f, 5.0f, 4},
        ValueCase{"ratio linear two thirds",
                  SliderScaleType::RatioLinear,
                  {0, 100},
                  {0.5f, 4.0f},
                  50.0f,
                  2.0f / 3.0f,
                  25},
        ValueCase{"ratio linear one", SliderScaleType::RatioLinear, {0, 100}, {0.5f, 4.0f}, 50.0f, 1.0f, 50},
        ValueCase{
            "ratio linear off centre", SliderScaleType::RatioLinear, {0, 100}, {0.5f, 4.0f}, 20.0f, 1.0f, 20},
        ValueCase{"ratio linear non-positive",
                  SliderScaleType::RatioLinear,
                  {5, 100},
                  {-1.0f, 4.0f},
                  50.0f,
                  -0.5f,
                  5},
        ValueCase{"ratio log ten", SliderScaleType::RatioLog, {0, 100}, {0.01f, 100.0f}, 50.0f, 10.0f, 75},
        ValueCase{"ratio log a tenth", SliderScaleType::RatioLog, {0, 100}, {0.01f, 100.0f}, 50.0f, 0.1f, 25},
        ValueCase{"square root", SliderScaleType::SquareRoot, {0, 100}, {0.0f, 16.0f}, 50.0f, 4.0f, 50},
        ValueCase{"mirrored log zero index",
                  SliderScaleType::MirroredLog,
                  {0, 300},
                  {-10.0f, 100.0f},
                  50.0f,
                  0.0f,
                  100},
        ValueCase{"mirrored log zero at the top",
                  SliderScaleType::MirroredLog,
                  {0, 300},
                  {-10.0f, 0.0f},
                  50.0f,
                  0.0f,
                  300},
        ValueCase{"mirrored log zero at the bottom",
                  SliderScaleType::MirroredLog,
                  {0, 300},
                  {0.0f, 10.0f},
                  50.0f,
                  0.0f,
                  0},
        ValueCase{"mirrored log without zero",
                  SliderScaleType::MirroredLog,
                  {5, 300},
                  {1.0f, 100.0f},
                  50.0f,
                  50.0f,
                  0},
        ValueCase{"NaN gives the first step", SliderScaleType::Linear, {3, 9}, {0.0f, 1.0f}, 50.0f, NAN, 3}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return "case" + std::to_string(info.index); });

// Every step of every curve maps to a value that maps back to the same step.
struct RoundTripCase {
    // There is no expected result in the row, as each step is its own answer.
    SliderScaleType type;
    value_range<unsigned int> indices;
    value_range<float> values;
    float centre;
};

// Uses wider step ranges than the single-value tables, because errors show up where neighbouring
// steps lie close together.
class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, EveryStepComesBack) {
    const RoundTripCase& c = GetParam();
    // Both ends are included, as indices.max is a valid step. The counter is unsigned, so the
    // upper end must stay below its largest value or the loop would not finish.
    for (unsigned int n = c.indices.min; n <= c.indices.max; ++n) {
        const float value = SliderScale::indexToValue(c.type, n, c.centre, c.indices, c.values);
        // The value has been rounded to a float, so this holds only while that error stays below
        // half a step. The message names the step, because one test covers the whole range.
        EXPECT_EQ(SliderScale::valueToIndex(c.type, value, c.centre, c.indices, c.values), n)
            << "type " << int(c.type) << " step " << n << " value " << value;
    }
}

// The rows are chosen for where inversion is hard. Linear from 10 to 1010 has steps of only 0.001,
// and shows that the first step need not be 0. Two log ranges start at or below zero, where a
// plain logarithm has no value. The ratio curves also run with centres of 30 and 40, so that their
// halves differ in length. Root ranges reach below zero to check that the sign survives. Each
// mirrored log range contains zero, since one without it would turn steps into the same value 0
// and they could not come back.
INSTANTIATE_TEST_SUITE_P(
    Curves, RoundTripTest,
    ::testing::Values(RoundTripCase{SliderScaleType::Linear, {0, 100}, {-3.0f, 7.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::Linear, {10, 1010}, {0.0f, 1.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::Log, {0, 300}, {20.0f, 20000.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::Log, {0, 200}, {0.0f, 100.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::Log, {0, 200}, {-24.0f, 24.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::RatioLinear, {0, 100}, {0.5f, 4.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::RatioLinear, {0, 400}, {0.25f, 2.0f}, 30.0f},
                      RoundTripCase{SliderScaleType::RatioLog, {0, 100}, {0.1f, 10.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::RatioLog, {20, 220}, {0.5f, 8.0f}, 40.0f},
                      RoundTripCase{SliderScaleType::SquareRoot, {0, 200}, {0.0f, 100.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::SquareRoot, {0, 200}, {-50.0f, 100.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::CubeRoot, {0, 200}, {-8.0f, 27.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::QuarticRoot, {0, 200}, {0.0f, 16.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::QuarticRoot, {0, 100}, {-16.0f, 0.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::MirroredLog, {0, 300}, {-10.0f, 100.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::MirroredLog, {0, 200}, {0.0f, 100.0f}, 50.0f},
                      RoundTripCase{SliderScaleType::MirroredLog, {0, 200}, {-60.0f, 0.0f}, 50.0f}));

} // namespace
