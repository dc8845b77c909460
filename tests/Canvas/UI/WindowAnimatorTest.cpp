/*
 * These tests run a frame's window animator on a clock they set by hand, so every position and
 * value can be worked out exactly. Each test starts animations, moves the clock with tick calls,
 * and then checks the window's rectangle or value, the ids still found, and the shared log where
 * completions write their names. The cases cover ids, rounding, waiting chains, stopping, tags,
 * deleted windows and a wrapping tick count. The tests at the end check the interpolation
 * functions alone, with no window or clock.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Interpolation.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowAnimator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Logs every change of its animated value.
class FadingWindow : public UITest::RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    // Records the value at the moment of each change, so the vector shows intermediate steps and
    // not just the last state.
    void animatedValueChanged() override { values.push_back(animationValue()); }
    std::vector<float> values;
};

// The default slide moves a window 100 pixels to the right. With a duration of 100 ms that is one
// pixel per millisecond, so the expected left edge equals the elapsed time.
class WindowAnimatorTest : public UITest::CanvasFixture {
protected:
    WindowAnimatorTest()
        : animator(*frame().animations()) {
        a = make("A", nullptr, UI::Rect(0, 9, 0, 9));
        b = make("B", nullptr, UI::Rect(0, 9, 0, 9));
    }

    // The time is counted from the fixture's start and not from the last tick: tickAt(50) followed
    // by tickAt(110) advances the clock by 60 ms.
    void tickAt(std::int64_t msSinceStart) {
        clock.setMs(start + msSinceStart);
        animator.tick();
    }

    // A completion that logs its name.
    UI::WindowAnimator::Completion done(const std::string& name) {
        return [this, name] {
            log.push_back(name + " done");
        };
    }

    // Starts an untagged slide from kFrom to kTo and returns its id, or 0 if the duration is 0. A
    // valid "after" names the animation that must finish first.
    std::uint32_t slide(UI::Window& window, std::uint32_t ms, checked_value<std::uint32_t> after = {},
                        UI::WindowAnimator::Completion completion = nullptr) {
        return animator.animateGeometry({}, window, ms, kFrom, kTo, after, std::move(completion), true);
    }

    const UI::Rect kFrom{0, 9, 0, 9};
    const UI::Rect kTo{100, 109, 0, 9};
    const std::int64_t start = clock.ms();
    UI::WindowAnimator& animator;
    UITest::RecordingWindow* a = nullptr;
    UITest::RecordingWindow* b = nullptr;
};

// With 1, 2 and 3 in use, stopping 2 frees that id for the next animation. The one after it has to
// take 4.
TEST_F(WindowAnimatorTest, ANewAnimationTakesTheSmallestFreeId) {
    EXPECT_EQ(slide(*a, 100), 1u);
    EXPECT_EQ(slide(*a, 100), 2u);
    EXPECT_EQ(slide(*b, 100), 3u);
    animator.stopAnimations(2, false);
    EXPECT_EQ(slide(*b, 100), 2u);
    EXPECT_EQ(slide(*b, 100), 4u);
}

TEST_F(WindowAnimatorTest, AGeometryAnimationRoundsItsWayToTheEnd) {
    const std::uint32_t id = slide(*a, 125, {}, done("A"));
    EXPECT_EQ(a->rect(), kFrom);
    tickAt(62);
    // 62 / 125 * 100 = 49.6
    EXPECT_EQ(a->rect(), UI::Rect(50, 59, 0, 9));
    // At 124 of 125 ms the slide is not over, so its id is still held and no completion has run.
    tickAt(124);
    EXPECT_THAT(log, IsEmpty());
    EXPECT_NE(animator.find(id), nullptr);
    // A tick past the end lands on kTo and does not overshoot. It also frees the id, so the tick
    // at 200 finds nothing to complete a second time.
    tickAt(131);
    EXPECT_EQ(a->rect(), kTo);
    EXPECT_THAT(log, ElementsAre("A done"));
    EXPECT_EQ(animator.find(id), nullptr);
    tickAt(200);
    EXPECT_THAT(log, ElementsAre("A done"));
}

TEST_F(WindowAnimatorTest, AValueAnimationLandsExactlyOnItsEnd) {
    auto* fading = new FadingWindow(frame(), nullptr, "F", log);
    animator.animateValue(3214783u, *fading, 500, 255.0f, 0.0f, {}, nullptr, true);
    tickAt(250);
    tickAt(499);
    EXPECT_GT(fading->animationValue(), 0.0f);
    tickAt(503);
    // The first 255 comes from the start of the animation, before any tick. At 250 of 500 ms the
    // value is halfway, 127.5; at 499 it is about 0.51; the late tick at 503 gives exactly 0.
    EXPECT_THAT(fading->values, ElementsAre(255.0f, 127.5f, 255.0f - 499.0f / 500.0f * 255.0f, 0.0f));
    EXPECT_TRUE(animator.isEmpty());
}

// Nothing is scheduled for a duration of 0: the end value and the completion are applied inside
// the call, and the returned 0 is no animation's id. The start value 1.0 is never set, so only
// 0.25 is logged.
TEST_F(WindowAnimatorTest, NoDurationAppliesTheEndAtOnce) {
    auto* fading = new FadingWindow(frame(), nullptr, "F", log);
    EXPECT_EQ(slide(*a, 0, {}, done("A")), 0u);
    EXPECT_EQ(a->rect(), kTo);
    EXPECT_EQ(animator.animateValue({}, *fading, 0, 1.0f, 0.25f, {}, done("F"), true), 0u);
    EXPECT_THAT(fading->values, ElementsAre(0.25f));
    EXPECT_THAT(log, ElementsAre("A done", "F done"));
    EXPECT_TRUE(animator.isEmpty());
}

TEST_F(WindowAnimatorTest, StoppingLeavesTheWindowWhereItIsAndCompletesOnce) {
    const std::uint32_t id = slide(*a, 100, {}, done("A"));
    tickAt(30);
    animator.stopAnimations(id, false);
    EXPECT_EQ(a->rect(), UI::Rect(30, 39, 0, 9));
    EXPECT_THAT(log, ElementsAre("A done"));
    // The id is already gone here, so neither this call nor the next may run the completion again.
    animator.stopAnimations(id, false);
    animator.stopAnimations(0, true);
    tickAt(200);
    EXPECT_EQ(a->rect(), UI::Rect(30, 39, 0, 9));
    EXPECT_THAT(log, ElementsAre("A done"));
}

TEST_F(WindowAnimatorTest, AWaitingAnimationGetsItsWholeDurationOnceTheOtherFinished) {
    const std::uint32_t first = slide(*a, 100, {}, done("A"));
    const std::uint32_t second = slide(*b, 100, first, done("B"));
    // Placed at its start at once, then left alone while it waits.
    EXPECT_EQ(b->rect(), kFrom);
    tickAt(50);
    EXPECT_EQ(b->rect(), kFrom);
    tickAt(110); // the first finishes here; the second starts at 110
    EXPECT_EQ(b->rect(), kFrom);
    // The start is kept as a 32-bit tick count, hence the cast. It is the time of the tick that
    // finished the first animation, not the time at which the second was requested.
    EXPECT_EQ(animator.find(second)->start, static_cast<std::uint32_t>(start + 110));
    // 50 ms after the start at 110, so the window is halfway. Counted from the request it would
    // already be at its end.
    tickAt(160);
    EXPECT_EQ(b->rect(), UI::Rect(50, 59, 0, 9));
    tickAt(210);
    EXPECT_EQ(b->rect(), kTo);
    EXPECT_THAT(log, ElementsAre("A done", "B done"));
}

TEST_F(WindowAnimatorTest, StoppingWithCancelRemovesTheChainWaitingForIt) {
    auto* c = make("C", nullptr, kFrom);
    const std::uint32_t first = slide(*a, 100, {}, done("A"));
    slide(*b, 100, first, done("B"));
    // The 2 is the id that the slide of b has just received, which makes a chain of three: c waits
    // for b, and b waits for a.
    slide(*c, 100, 2u, done("C"));
    // Cancelling runs the completion of the stopped animation only; those waiting behind it are
    // dropped without theirs.
    animator.stopAnimations(first, true);
    EXPECT_THAT(log, ElementsAre("A done"));
    EXPECT_TRUE(animator.isEmpty());

    // Without cancel, the waiting one starts at once.
    const std::uint32_t again = slide(*a, 100);
    const std::uint32_t waiting = slide(*b, 100, again);
    tickAt(20);
    animator.stopAnimations(again, false);
    ASSERT_NE(animator.find(waiting), nullptr);
    EXPECT_FALSE(animator.find(waiting)->isWaiting());
    // The waiter starts from the clock at the time of the stop, 20, and no further tick is needed.
    EXPECT_EQ(animator.find(waiting)->start, static_cast<std::uint32_t>(start + 20));
}

// Deleting a window drops its animations and those waiting for them, and no completion runs. The
// slide of b that waited had id 2 and goes too, while b's independent slide stays.
TEST_F(WindowAnimatorTest, AWindowsAnimationsGoWithTheAnimationsThatWaitForThem) {
    const std::uint32_t onA = slide(*a, 100, {}, done("A"));
    slide(*b, 100, onA, done("B"));
    const std::uint32_t alone = slide(*b, 100, {}, done("B alone"));
    delete a;
    a = nullptr;
    EXPECT_THAT(log, IsEmpty());
    EXPECT_EQ(animator.find(onA), nullptr);
    ASSERT_NE(animator.find(alone), nullptr);
    EXPECT_EQ(animator.find(2), nullptr);
}

TEST_F(WindowAnimatorTest, RemovingATagLeavesOtherTagsAndWaitersAlone) {
    const std::uint32_t tagged = animator.animateGeometry(7u, *a, 100, kFrom, kTo, {}, done("A"), true);
    const std::uint32_t other = animator.animateGeometry(8u, *a, 100, kFrom, kTo, {}, nullptr, true);
    const std::uint32_t untagged = slide(*b, 100);
    const std::uint32_t waiter = slide(*b, 100, tagged);
    animator.removeTagged(7u);
    EXPECT_EQ(animator.find(tagged), nullptr);
    EXPECT_NE(animator.find(other), nullptr);
    EXPECT_NE(animator.find(untagged), nullptr);
    ASSERT_NE(animator.find(waiter), nullptr);
    // The animation it waits for no longer exists, yet removal by tag neither starts the waiter
    // nor drops it.
    EXPECT_TRUE(animator.find(waiter)->isWaiting());
    // An empty tag matches the animations that were started without one, here "untagged" and the
    // waiter, and leaves tag 8 alone.
    animator.removeTagged({});
    EXPECT_EQ(animator.find(untagged), nullptr);
    EXPECT_EQ(animator.find(waiter), nullptr);
    EXPECT_NE(animator.find(other), nullptr);
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(WindowAnimatorTest, ACompletionMayStartOrStopAnimations) {
    std::uint32_t next = 0;
    std::uint32_t own = 0;
    // The completion captures by reference because "own" gets its value only after slide has
    // returned.
    own = slide(*a, 50, {}, [&] {
        // The finishing animation still holds its id.
        next = slide(*b, 50);
        // Stopping the animation that is just finishing must not run its completion again, or a
        // further slide would start and "next" would no longer be 2.
        animator.stopAnimations(own, false);
    });
    tickAt(50);
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(animator.find(own), nullptr);
    // Started by the completion, ticked from the next tick on.
    EXPECT_EQ(b->rect(), kFrom);
    // The slide of b began at 50 and lasts 50 ms, so at 75 it is halfway.
    tickAt(75);
    EXPECT_EQ(b->rect(), UI::Rect(50, 59, 0, 9));
}

TEST_F(WindowAnimatorTest, AWindowDeletedByAnotherAnimationsStepIsNotTouched) {
    // The first animation's window deletes the second's when it moves.
    slide(*a, 100);
    slide(*b, 100);
    a->geometrySignal.connect(
        [this] {
            delete b;
            b = nullptr;
        },
        a->trackableInternals());
    // This tick steps a first, whose signal deletes b while b's own step is still due in the same
    // tick.
    tickAt(10);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->rect(), UI::Rect(10, 19, 0, 9));
}

// The start is 0xFFFFFFF5, and 50 ms later the 32-bit count has wrapped to 0x27. The elapsed time
// is still 50 when the subtraction is unsigned and 32 bits wide.
TEST_F(WindowAnimatorTest, TheTickCountMayWrapDuringAnAnimation) {
    clock.setMs(0xFFFFFFFFll - 10);
    const std::int64_t begin = clock.ms();
    animator.animateGeometry({}, *a, 100, kFrom, kTo, {}, nullptr, true);
    clock.setMs(begin + 50);
    animator.tick();
    EXPECT_EQ(a->rect(), UI::Rect(50, 59, 0, 9));
}

// The value expected at x on the line through (x0, y0) and (x1, y1).
struct LerpCase {
    std::int32_t x, x0, x1, y0, y1;
    std::int32_t expected;
};

class LerpIntTest : public ::testing::TestWithParam<LerpCase> {};

TEST_P(LerpIntTest, RoundsHalfAwayFromZero) {
    const LerpCase& c = GetParam();
    EXPECT_EQ(UI::lerpInt(c.x, c.x0, c.x1, c.y0, c.y1), c.expected);
}

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Halves go away from zero: 0.5 gives 1 and -0.5 gives -1, while -0.25 gives 0. Equal x0 and x1
// give y0, here 7. An x outside the two points continues the line, so 10 on a line from 0 to 5
// gives 20.
INSTANTIATE_TEST_SUITE_P(Cases, LerpIntTest,
                         ::testing::Values(LerpCase{62, 0, 125, 0, 100, 50}, LerpCase{1, 0, 2, 0, 1, 1},
                                           LerpCase{1, 0, 2, 0, -1, -1}, LerpCase{1, 0, 4, 0, -1, 0},
                                           LerpCase{5, 3, 3, 7, 9, 7}, LerpCase{10, 0, 5, 0, 10, 20},
                                           // Beyond the range the line stops at its ends.
                                           LerpCase{kIntMax, 0, 1, 0, kIntMax, kIntMax},
                                           LerpCase{kIntMax, 0, 1, 0, kIntMin, kIntMin}));

// 1.5 rounds up to 2, and equal x values give the first y. Four steps of -5 from 10 would be -10,
// which stops at 0, and the last case stops at the largest value.
TEST(LerpUnsignedTest, StaysInsideTheUnsignedRange) {
    EXPECT_EQ(UI::lerpUnsigned(1, 0, 2, 0, 3), 2u);
    EXPECT_EQ(UI::lerpUnsigned(5, 5, 5, 9, 1), 9u);
    EXPECT_EQ(UI::lerpUnsigned(4, 0, 1, 10, 5), 0u);
    EXPECT_EQ(UI::lerpUnsigned(0xFFFFFFFFu, 0, 1, 0, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(LerpRectTest, EqualEdgesAreCopied) {
    const UI::Rect from(0, 9, 5, 5);
    const UI::Rect to(100, 109, 5, 5);
    EXPECT_EQ(UI::lerpRect(1, 0, 2, from, to), UI::Rect(50, 59, 5, 5));
}

} // namespace
