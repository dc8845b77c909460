/*
 * Checks how a frame numbers, orders and fires its timers. A test starts timers for the windows W
 * and V, moves the fixture's clock and ticks the frame, then compares the shared log, where a
 * firing shows up as the window's name and the timer's id. Callbacks hung on a window change the
 * timers in the middle of a tick. The last test ticks through the canvas instead and reads the
 * animator's log.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using UITest::RecordingWindow;

namespace {

class FrameTimersTest : public UITest::CanvasFixture {
protected:
    FrameTimersTest() {
        w = make("W", nullptr, UI::Rect(0, 9, 0, 9));
        v = make("V", nullptr, UI::Rect(0, 9, 0, 9));
    }
    // A test that deletes one of the windows itself must null its pointer: delete on null does
    // nothing, but a stale pointer would be deleted twice.
    ~FrameTimersTest() override {
        delete w;
        delete v;
    }

    // One frame tick after the clock moved on.
    void tickAfter(std::int64_t ms) {
        clock.advanceMs(ms);
        frame().tick();
    }

    RecordingWindow* w = nullptr;
    RecordingWindow* v = nullptr;
};

TEST_F(FrameTimersTest, TheSmallestFreeIdIsTakenAndTimersFireInIdOrder) {
    EXPECT_EQ(frame().startTimer(w, 10, false), 1u);
    EXPECT_EQ(frame().startTimer(v, 10, false), 2u);
    EXPECT_EQ(frame().startTimer(w, 10, false), 3u);
    frame().removeTimer(2);
    frame().removeTimer(42); // unknown: ignored
    EXPECT_EQ(frame().startTimer(v, 10, false), 2u);
    tickAfter(10);
    // The timer started last holds the freed id 2, so it fires second: the id counts, not the
    // order of starting.
    EXPECT_THAT(log, ElementsAre("W timer 1", "V timer 2", "W timer 3"));
}

TEST_F(FrameTimersTest, ATimerFiresNoEarlierThanItsIntervalAfterItsLastFiring) {
    frame().startTimer(w, 100, false);
    tickAfter(99);
    EXPECT_THAT(log, IsEmpty());
    tickAfter(1);
    EXPECT_THAT(log, ElementsAre("W timer 1"));
    tickAfter(150); // late: the next period counts from this firing
    // Counted from the firing at 250 ms, the tick at 310 is 60 ms into the period and the one at
    // 350 completes it.
    tickAfter(60);
    tickAfter(40);
    EXPECT_THAT(log, ElementsAre("W timer 1", "W timer 1", "W timer 1"));
}

TEST_F(FrameTimersTest, AOneShotFiresOnceAndFreesItsId) {
    EXPECT_EQ(frame().startTimer(w, 0, true), 1u);
    tickAfter(0);
    tickAfter(0);
    EXPECT_THAT(log, ElementsAre("W timer 1"));
    EXPECT_EQ(frame().startTimer(w, 0, true), 1u);
}

TEST_F(FrameTimersTest, AnIntervalOfZeroFiresOncePerTick) {
    frame().startTimer(w, 0, false);
    tickAfter(0);
    tickAfter(0);
    tickAfter(0);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(FrameTimersTest, CallbacksMayRemoveTheirOwnTimerOrStartNewOnes) {
    const std::uint32_t first = frame().startTimer(w, 0, false);
    frame().startTimer(v, 0, false);
    const std::uint32_t third = frame().startTimer(v, 0, false);
    frame().removeTimer(first);
    frame().startTimer(w, 0, false); // takes id 1 again, at the front
    std::uint32_t started = 0;
    w->onEvent = [&](const std::string&) {
        frame().removeTimer(1);
        // Takes the freed id 1, before the running position: it must wait
        // for the next tick, and no timer fires twice in this one.
        started = frame().startTimer(v, 0, false);
    };
    tickAfter(0);
    EXPECT_EQ(started, 1u);
    EXPECT_THAT(log, ElementsAre("W timer 1", "V timer 2", "V timer 3"));
    log.clear();
    // The callback refers to the local variable started, so it must not outlive this test body; W
    // itself is deleted later.
    w->onEvent = nullptr;
    tickAfter(0);
    EXPECT_THAT(log, ElementsAre("V timer 1", "V timer 2", "V timer 3"));
    frame().removeTimer(third);
}

TEST_F(FrameTimersTest, AWindowDestroyedInItsOwnTimerLosesAllItsTimersAndTheTickGoesOn) {
    frame().startTimer(w, 0, false);
    frame().startTimer(w, 0, false);
    frame().startTimer(v, 0, false);
    w->onEvent = [this](const std::string&) {
        delete w;
        w = nullptr;
    };
    tickAfter(0);
    // W's second timer was due in this same tick but went with its window, so the tick passes from
    // id 1 to id 3.
    EXPECT_THAT(log, ElementsAre("W timer 1", "V timer 3"));
    log.clear();
    tickAfter(0);
    EXPECT_THAT(log, ElementsAre("V timer 3"));
}

TEST_F(FrameTimersTest, ASubtreeMovedToAnotherFrameTakesNoTimerAlong) {
    auto* child = make("Child", w, UI::Rect(0, 4, 0, 4));
    frame().startTimer(child, 0, false);
    UITest::FakeHostWindow other(*canvas, "Other");
    // The timer was started in the first frame, so it must end there on the move; otherwise the
    // tick below would reach a deleted child.
    w->reparent(nullptr, other.frame());
    delete w; // the child goes with it, in the other frame
    w = nullptr;
    tickAfter(0);
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(FrameTimersTest, TimersFireAcrossTheWrapOfTheTickCount) {
    // In 32 bits the count has wrapped to 3 after 9 ms, yet the elapsed time must still come out
    // as 9.
    clock.setMs(0xFFFFFFFFll - 5);
    frame().startTimer(w, 10, false);
    tickAfter(9);
    EXPECT_THAT(log, IsEmpty());
    tickAfter(1);
    EXPECT_THAT(log, ElementsAre("W timer 1"));
}

TEST_F(FrameTimersTest, TheTickRunsTheAnimatorFirst) {
    services->animatorLog.clear();
    canvas->onTick();
    EXPECT_THAT(services->animatorLog, ElementsAre("animator tick"));
    delete v;
    v = nullptr;
    // The log was not cleared in between, so the tick's entry still stands before the one from V's
    // destruction.
    EXPECT_THAT(services->animatorLog, ElementsAre("animator tick", "stop V"));
}

} // namespace
