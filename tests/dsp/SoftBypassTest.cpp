/*
 * Tests soft bypass from its parts up to a whole element. The crossfader mixes dry and processed
 * signals along a ramp, and the delay line holds the dry signal back by a set number of frames.
 * The element fixture then checks that switching activity fades between the two signals. A
 * recurring rule is that a fresh crossfader jumps to a new state, while one that has processed a
 * block fades, so several tests process a little audio first.
 */
#include "ElementTestSupport.h"

#include "dsp/element/BypassCrossfader.h"
#include "dsp/element/BypassDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using DSP::BypassCrossfader;
using DSP::BypassDelayLine;
using State = DSP::BypassCrossfader::State;

namespace {

// Runs frames through a one-channel crossfader with dry 1 and processed 0,
// so each output frame is the dry share at that frame.
std::vector<float> runFader(BypassCrossfader& fader, unsigned frames) {
    // The output buffer also carries the processed input: Process mixes the dry signal into it in
    // place, so it has to start at 0 for the result to equal the dry share.
    std::vector<float> dry(frames, 1.0f), out(frames, 0.0f);
    float* dryPointers[] = {dry.data()};
    float* outPointers[] = {out.data()};
    fader.Process(frames, dryPointers, outPointers);
    return out;
}

} // namespace

TEST(BypassCrossfader, RampIsARaisedCosine) {
    BypassCrossfader fader(1, 8);
    EXPECT_EQ(fader.GetRampLength(), 8u);
    EXPECT_FLOAT_EQ(fader.GetRampValue(0), 0.0f);
    EXPECT_FLOAT_EQ(fader.GetRampValue(4), 0.5f);
    // The last ramp value is about 0.96, not 1; the full dry level comes only with the frame after
    // the ramp.
    EXPECT_NEAR(fader.GetRampValue(7), 0.5f - 0.5f * std::cos(7.0f * 3.14159265f / 8.0f), 1e-6f);
    fader.SetLength(1);
    EXPECT_EQ(fader.GetRampLength(), 1u);
    // A ramp has at least one step, so a length of 0 becomes 1.
    fader.SetLength(0);
    EXPECT_EQ(fader.GetRampLength(), 1u);
}

// The state table, one row per case: the state reached from a setup by one
// change of the bypass wish.
struct TransitionCase {
    const char* what;
    bool processFirst; // a Process clears the jump flag
    // With 0, no block runs between the two bypass changes, so the second meets the state exactly
    // as the first left it.
    unsigned framesIntoRamp;
    bool firstBypass;
    bool secondBypass;
    State expected;
    unsigned expectedRampPos;
};

class CrossfaderTransitions : public ::testing::TestWithParam<TransitionCase> {};

// The order of steps is the point here: an optional block to end the fresh state, the first wish,
// some frames of fade, then the second wish, whose result is checked before more audio runs.
TEST_P(CrossfaderTransitions, FollowTheStateTable) {
    const TransitionCase& c = GetParam();
    BypassCrossfader fader(1, 10);
    if (c.processFirst) {
        runFader(fader, 1);
    }
    fader.SetBypass(c.firstBypass);
    if (c.framesIntoRamp > 0) {
        runFader(fader, c.framesIntoRamp);
    }
    fader.SetBypass(c.secondBypass);
    EXPECT_EQ(fader.GetState(), c.expected) << c.what;
    EXPECT_EQ(fader.GetRampPosition(), c.expectedRampPos) << c.what;
}

// The ramp has 10 frames. Turning back after 4 of them continues at 10 - 1 - 4 = 5 instead of
// restarting. A fade that used all 10 frames rests at position 10 in the dry state, and turning
// back from there starts a whole new fade at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CrossfaderTransitions,
    ::testing::Values(
        TransitionCase{"fresh: bypass jumps to dry", false, 0, true, true, State::Dry, 0},
        TransitionCase{"fresh: dry and back jumps to processed", false, 0, true, false, State::Processed, 0},
        TransitionCase{"after a process: bypass fades", true, 0, false, true, State::FadingToDry, 0},
        TransitionCase{"reversal mid-fade mirrors the position", true, 4, true, false,
                       State::FadingToProcessed, 5},
        TransitionCase{"fade to dry completes", true, 10, true, true, State::Dry, 10},
        TransitionCase{"from dry back fades", true, 12, true, false, State::FadingToProcessed, 0}));

TEST(BypassCrossfader, FadesToDryAlongTheRampThenStaysDry) {
    BypassCrossfader fader(1, 8);
    runFader(fader, 1);
    fader.SetBypass(true);
    // One call of 12 frames spans the end of the 8-frame ramp, so the change from fading to plain
    // dry has to happen inside a block.
    const std::vector<float> out = runFader(fader, 12);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(out[i], fader.GetRampValue(i)) << i;
    }
    for (unsigned i = 8; i < 12; ++i) {
        EXPECT_EQ(out[i], 1.0f) << i;
    }
    EXPECT_EQ(fader.GetState(), State::Dry);
}

TEST(BypassCrossfader, JumpGoesToTheEndStateWithoutAFade) {
    BypassCrossfader fader(1, 8);
    // Without this block the fader would still be fresh and SetBypass would jump by itself,
    // leaving nothing for Jump to show.
    runFader(fader, 1);
    fader.SetBypass(true);
    fader.Jump();
    EXPECT_EQ(fader.GetState(), State::Dry);
    EXPECT_FALSE(fader.IsRamping());
    EXPECT_EQ(runFader(fader, 3), (std::vector<float>{1.0f, 1.0f, 1.0f}));
}

TEST(BypassDelayLine, FreshLineTakesANewDelayAtOnce) {
    BypassDelayLine line(8);
    line.SetDelay(3);
    EXPECT_EQ(line.GetDelay(), 3u);
    EXPECT_FALSE(line.IsPending());
    std::vector<float> in(6), out(6);
    std::iota(in.begin(), in.end(), 1.0f);
    line.Process(in.data(), out.data(), 6);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2, 3}));
    // The delayed values carry over between calls: the first call ended with 3, so 4 and 5 come
    // next, whatever the new input is.
    line.Process(in.data(), out.data(), 2);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 2), (std::vector<float>{4, 5}));
}

TEST(BypassDelayLine, CallsLongerThanTheRingAndShorterThanTheDelay) {
    BypassDelayLine line(4);
    line.SetDelay(3);
    std::vector<float> in(12), out(12);
    std::iota(in.begin(), in.end(), 1.0f);
    // Twelve frames pass through a ring of four in one call, so the line has to wrap several times
    // without overwriting values it hasn't read yet.
    line.Process(in.data(), out.data(), 12);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::vector<float> next = {100, 101};
    line.Process(next.data(), out.data(), 2);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 2), (std::vector<float>{10, 11}));
    // After the first short call 12 is still waiting in the line; it comes out first, followed by
    // the 100 from that call.
    line.Process(next.data(), out.data(), 2);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 2), (std::vector<float>{12, 100}));
}

// Only a line that is not fresh would fade; the block path never clears the
// fresh mark, so a change while audio runs moves the read position at once.
TEST(BypassDelayLine, DelayChangeWhileRunningMovesAtOnce) {
    BypassDelayLine line(8);
    line.SetDelay(1);
    std::vector<float> in = {1, 2, 3, 4}, out(4);
    line.Process(in.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 3}));
    // With a delay of 3, the output beside input 5 is value 2. Values 2 and 3 were already heard
    // with the shorter delay and are repeated.
    line.SetDelay(3);
    EXPECT_FALSE(line.IsPending());
    std::vector<float> next = {5, 6};
    line.Process(next.data(), out.data(), 2);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 2), (std::vector<float>{2, 3}));
    line.SetDelay(9);
    EXPECT_EQ(line.GetDelay(), 3u) << "a delay not below the ring size is ignored";
}

TEST(BypassDelayLine, ResetKeepsTheDelayAndClearsTheRing) {
    BypassDelayLine line(8);
    line.SetDelay(2);
    std::vector<float> in = {5, 6, 7, 8}, out(4);
    line.Process(in.data(), out.data(), 4);
    // Without clearing, the next call would begin with the 7 and 8 still held in the ring instead
    // of two zeros.
    line.Reset();
    EXPECT_EQ(line.GetDelay(), 2u);
    line.Process(in.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 5, 6}));
}

namespace {

// An element whose processing doubles the signal, with soft bypass on and a
// crossfade of 48 frames (0.01 s at 4800 Hz).
class SoftBypassElement : public ::testing::Test {
protected:
    SoftBypassElement() {
        // With an input of ones, a gain of 2 makes the output readable as the mix: 2 is fully
        // processed, 1 is fully dry, and values between them are a fade in progress.
        element.gain = 2.0f;
        element.SetSoftBypassEnabled(true);
        element.Reset();
    }

    std::vector<float> Run(unsigned frames) {
        std::vector<float> mono(frames, 1.0f);
        // The element works in place, so the same buffer supplies the input and returns the
        // result.
        float* pointers[] = {mono.data()};
        element.Process(frames, pointers);
        return mono;
    }

    // Declared before the element, which keeps its address: members are destroyed in reverse
    // order, so the host outlives the element.
    DSPTest::FakeElementHost host;
    DSPTest::PlainTestElement element{&host, 4800.0f, 0};
};

} // namespace

TEST_F(SoftBypassElement, ReservesItsScratchWithTheHost) {
    // One channel of 8194 floats at 4 bytes each, 32776 bytes; the host's figure and the element's
    // own must agree.
    EXPECT_EQ(host.reservedBytes.load(), 1u * (8192u + 2u) * 4u);
    EXPECT_EQ(element.GetProcessingMemoryBytes(), 1u * (8192u + 2u) * 4u);
}

TEST_F(SoftBypassElement, TurningInactiveFadesToTheDrySignal) {
    // Besides checking the processed level, this block ends the fresh state, so the change that
    // follows fades instead of jumping.
    EXPECT_EQ(Run(16), std::vector<float>(16, 2.0f));
    element.active = false;
    const std::vector<float> out = Run(64);
    EXPECT_EQ(out[0], 2.0f) << "the fade starts from the processed signal";
    // The small tolerance allows neighbouring frames to be equal up to rounding, as the curve is
    // nearly flat at both ends.
    for (unsigned i = 1; i < 48; ++i) {
        EXPECT_LT(out[i], out[i - 1] + 1e-6f) << i;
    }
    for (unsigned i = 48; i < 64; ++i) {
        EXPECT_EQ(out[i], 1.0f) << i;
    }
    EXPECT_EQ(Run(8), std::vector<float>(8, 1.0f));
    EXPECT_EQ(host.GetMemoryInUse(), 0u) << "scratch goes back after every call";
}

TEST_F(SoftBypassElement, ReversingHalfwayComesBackFromTheMirroredPosition) {
    Run(4);
    element.active = false;
    // Stops halfway through the 48-frame fade, where the curve is steepest and a wrong restart
    // position would show as a large step.
    const std::vector<float> down = Run(24);
    element.active = true;
    const std::vector<float> up = Run(64);
    // The way back starts where the way down stopped, without a jump.
    EXPECT_NEAR(up[0], down[23], 0.1f);
    // The way back needs only about half the ramp, so 64 frames are more than enough to reach the
    // fully processed level.
    EXPECT_EQ(up[63], 2.0f);
}

TEST_F(SoftBypassElement, ResetWhileInactiveIsDryAtOnce) {
    element.active = false;
    // Reset makes the bypass state take effect without a fade, so even the first frame is dry.
    element.Reset();
    EXPECT_EQ(Run(8), std::vector<float>(8, 1.0f));
}
