#include "Canvas/UI/CanvasFixture.h"
#include "ManualTimerQueue.h"

#include "support/FakeWindowSystem.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "Canvas/UI/WindowAnimator.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The host window's tick runs only while something wants it: it stops after
// a tick with nothing due, leaving its thread no wake-up, and starts again
// when work joins. The tick's run loop and timer queue are the test's, on
// the fixture's clock, so every period is driven by hand.
namespace {

constexpr std::uint32_t kIntervalMs = 33;

class HostWindowTick : public UITest::CanvasFixture {
protected:
    HostWindowTick() {
        window = std::make_unique<UI::Native::NativeHostWindow>(*canvas, "Ticking", nullptr, nullptr, system);
        const UI::Native::WindowStyleFlags style{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
        window->create(0, 0, "Ticking", UI::Rect(0, 199, 0, 99), false, true, style, false);
        window->setTickCallback(&HostWindowTick::countTick, this);
        window->startTick(kIntervalMs, UI::SimpleTimerServices{tickLoop, &queue});
    }
    ~HostWindowTick() override { window.reset(); }

    static bool countTick(void* self) {
        auto& test = *static_cast<HostWindowTick*>(self);
        ++test.ticks;
        return test.callbackWantsMore;
    }

    // One period: the loop serves its run-loop timer (the watchdog), the
    // timer-queue timer fires and the loop delivers the tick it posted.
    void period() {
        clock.advanceMs(kIntervalMs);
        tickLoop->runDue();
        queue.fireAll();
        tickLoop->runDue();
    }
    void periods(int count) {
        for (int i = 0; i < count; ++i)
            period();
    }
    // Nothing waits on the tick's loop or on the timer queue.
    bool stopped() { return queue.size() == 0 && tickLoop->runDue() == -1; }
    // The first tick has run and found nothing due.
    void runUntilStopped() {
        period();
        ASSERT_EQ(ticks, 1);
        ASSERT_TRUE(stopped()) << "nothing is due after the first tick";
    }

    UI::Frame& tickingFrame() { return *window->frame(); }

    NativeTest::ManualTimerQueue queue;
    std::shared_ptr<Platform::RunLoop> tickLoop = Platform::RunLoop::create(clock);
    std::shared_ptr<TestSupport::FakeWindowSystem> system = std::make_shared<TestSupport::FakeWindowSystem>();
    std::unique_ptr<UI::Native::NativeHostWindow> window;
    int ticks = 0;
    bool callbackWantsMore = false;
};

TEST_F(HostWindowTick, StopsAfterATickWithNothingDueAndStaysStopped) {
    runUntilStopped();
    clock.advanceMs(10000);
    queue.fireAll();
    tickLoop->runDue();
    EXPECT_EQ(ticks, 1);
}

// Each of these starts a stopped tick again: the next period ticks, and with
// nothing left due the tick stops after it.
TEST_F(HostWindowTick, StartsAgainWhenWorkJoins) {
    struct Case {
        const char* what;
        std::function<void()> wake;
    };
    const std::vector<Case> cases{
        {"an invalidated window",
         [this] {
             tickingFrame().invalidate(UI::Rect(0, 9, 0, 9), false);
         }},
        {"a pointer move",
         [this] {
             Platform::WindowEvent event;
             event.type = Platform::WindowEvent::Motion;
             event.window = static_cast<Platform::WindowId>(window->nativeWindow());
             event.x = 20;
             event.y = 30;
             system->deliver(event);
         }},
        {"a new tick callback",
         [this] {
             window->setTickCallback(&HostWindowTick::countTick, this);
         }},
        {"the design toggle",
         [this] {
             canvas->setDesignToggle(false);
         }},
        {"a one-shot frame timer",
         [this] {
             tickingFrame().startTimer(nullptr, 10, true);
         }},
    };
    runUntilStopped();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = ticks;
        c.wake();
        EXPECT_EQ(queue.size(), 1u) << "the timer-queue timer runs again";
        period();
        EXPECT_EQ(ticks, before + 1);
        EXPECT_TRUE(stopped());
    }
}

TEST_F(HostWindowTick, AFrameTimerKeepsItTickingUntilRemoved) {
    runUntilStopped();
    // A timer of another frame of the canvas (a tool window's) counts too.
    auto* target = make("Timer Target", nullptr, UI::Rect(0, 9, 0, 9));
    const std::uint32_t id = frame().startTimer(target, kIntervalMs, false);
    periods(5);
    EXPECT_EQ(ticks, 6);
    EXPECT_FALSE(stopped());
    frame().removeTimer(id);
    period();
    EXPECT_EQ(ticks, 7);
    EXPECT_TRUE(stopped());
}

// An animation started while the tick stood still runs to its end: the
// value moves at every tick and lands on its end; then the tick stops.
TEST_F(HostWindowTick, AnAnimationThatJoinsWhileStoppedStillAnimates) {
    runUntilStopped();
    auto* target = make("Animated", nullptr, UI::Rect(0, 9, 0, 9));
    frame().animations()->animateValue({}, *target, 100, 0.0f, 1.0f, {}, {}, false);
    period();
    EXPECT_GT(target->animationValue(), 0.0f);
    EXPECT_LT(target->animationValue(), 1.0f);
    periods(3);
    EXPECT_EQ(target->animationValue(), 1.0f);
    EXPECT_TRUE(frame().animations()->isEmpty());
    EXPECT_TRUE(stopped()) << "the tick that ended the animation found nothing more";
}

TEST_F(HostWindowTick, ACallbackThatWantsMoreKeepsItTicking) {
    callbackWantsMore = true;
    periods(4);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(stopped());
    callbackWantsMore = false;
    period();
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(stopped());
}

// The public operations belong to the interface thread; another thread's
// call is reported where the checks are built in.
TEST_F(HostWindowTick, AnOperationCalledOnAnotherThreadIsReported) {
#ifdef NDEBUG
    GTEST_SKIP() << "built without the thread checks";
#else
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"setTitle",
         [this] {
             window->setTitle("Elsewhere", false);
         }},
        {"hide",
         [this] {
             window->hide();
         }},
        {"requestCanvasUpdate",
         [this] {
             window->requestCanvasUpdate();
         }},
        {"startTick",
         [this] {
             window->startTick(kIntervalMs);
         }},
    };
    for (const auto& [name, call] : calls) {
        std::string report;
        std::thread([&] {
            try {
                call();
            } catch (const std::logic_error& error) {
                report = error.what();
            }
        }).join();
        EXPECT_NE(report.find(std::string("NativeHostWindow::") + name), std::string::npos) << report;
    }
    EXPECT_TRUE(window->isVisible()) << "the call from the other thread did nothing";
#endif
}

} // namespace
