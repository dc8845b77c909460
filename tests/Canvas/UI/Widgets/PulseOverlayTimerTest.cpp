/*
 * Runs a shared pulse on a simulated clock and checks the phase and alpha that its clients are
 * told. The first registration starts the cycle, either bright or dimmed, and removing the last
 * client stops it. In between, each frame tick passes the current pair to the registered clients,
 * which here log it. The timer keeps plain pointers to its clients, so they have to be removed
 * before they go away. Further tests cover clients that join late, leave during a notification or
 * were never registered.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/PulseOverlayTimer.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimerClient.h"
#include "Canvas/UI/WindowAnimator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {

// Logs every pulse it is told of as (phase, alpha).
class PulseLog : public UI::PulseOverlayTimerClient {
public:
    // The alpha is stored as an int, so that pairs compare with plain literals and failures print
    // numbers, not characters.
    void pulseChanged(int phase, std::uint8_t alpha) override { seen.emplace_back(phase, alpha); }
    // Returns (-1, -1) when nothing was logged, a pair no real pulse can equal since alpha is
    // never negative.
    std::pair<int, int> last() const { return seen.empty() ? std::pair<int, int>{-1, -1} : seen.back(); }
    std::vector<std::pair<int, int>> seen;
};

class PulseOverlayTimerTest : public WidgetTest::WidgetFixture {
protected:
    PulseOverlayTimerTest()
        : timer(new UI::PulseOverlayTimer(frame(), nullptr, "MainPluginWindow Pulse Overlay Timer")) {}
    // A test may end with either client registered or not. Removing an unknown one does nothing,
    // so both are removed without asking, while the timer and the logs are still alive.
    ~PulseOverlayTimerTest() override {
        timer->removeClient(&first);
        timer->removeClient(&second);
        delete timer;
    }

    // Moves the clock to a time after the first registration, ticking the
    // frame every 50 ms on the way as the canvas would.
    void at(std::int64_t ms) {
        // The last step is cut to fit: from 250 to 499 it takes four steps of 50 and one of 49. A
        // time already passed does nothing, so tests must call at() in ascending order. A direct
        // advance() is not counted in now, so the two should not be mixed in one test.
        while (now < ms) {
            const std::int64_t step = std::min<std::int64_t>(50, ms - now);
            advance(step);
            now += step;
        }
    }

    UI::PulseOverlayTimer* timer;
    PulseLog first;
    PulseLog second;
    std::int64_t now = 0;
};

struct PulsePoint {
    std::int64_t ms;
    int phase;
    int alpha;
};

// The phases are 1 held on, 2 fading out, 3 held off and 4 fading in, and a boundary time belongs
// to the phase that begins there. At 2625 the fade-out is a quarter done: 255 * 0.75 = 191.25,
// reported as 191.
TEST_F(PulseOverlayTimerTest, TheCycleRunsFourPhasesOfHalfASecond) {
    // Halfway through a fade the value is 127.5, reported as 128.
    const PulsePoint bright[] = {
        {0, 1, 255},    {250, 1, 255},  {499, 1, 255}, {500, 2, 255},  {750, 2, 128},
        {1000, 3, 0},   {1250, 3, 0},   {1500, 4, 0},  {1750, 4, 128}, {2000, 1, 255},
        {2500, 2, 255}, {2625, 2, 191}, {3000, 3, 0},  {3500, 4, 0},   {4000, 1, 255},
    };
    timer->addClient(&first, false);
    for (const PulsePoint& point : bright) {
        at(point.ms);
        SCOPED_TRACE(point.ms);
        EXPECT_EQ(timer->phase(), point.phase);
        EXPECT_EQ(timer->overlayAlpha(&first), point.alpha);
        EXPECT_EQ(timer->clientPhase(&first), point.phase);
        EXPECT_EQ(first.last(), std::make_pair(point.phase, point.alpha));
    }
}

// The dimmed start is the bright cycle entered 1000 ms in, at phase 3. Its 750 ms point therefore
// matches the bright table's 1750 ms: phase 4 at 128.
TEST_F(PulseOverlayTimerTest, ADimmedStartHoldsOffThenFadesIn) {
    const PulsePoint dimmed[] = {
        {0, 3, 0}, {499, 3, 0}, {500, 4, 0}, {750, 4, 128}, {1000, 1, 255}, {1500, 2, 255}, {2000, 3, 0},
    };
    timer->addClient(&first, true);
    for (const PulsePoint& point : dimmed) {
        at(point.ms);
        SCOPED_TRACE(point.ms);
        EXPECT_EQ(timer->phase(), point.phase);
        EXPECT_EQ(first.last(), std::make_pair(point.phase, point.alpha));
    }
}

TEST_F(PulseOverlayTimerTest, EachPhaseStartNotifiesTwiceAndEachTickOnce) {
    timer->addClient(&first, false);
    // From the animated value and from the phase change.
    EXPECT_THAT(first.seen, ElementsAre(Pair(1, 255), Pair(1, 255)));
    first.seen.clear();
    advance(100);
    advance(100);
    EXPECT_THAT(first.seen, ElementsAre(Pair(1, 255), Pair(1, 255)));
    first.seen.clear();
    // This tick lands exactly on 500 ms, so the end of one phase and the start of the next both
    // report within a single advance.
    advance(300);
    // The hold's last value, then phase 2 from the value and the change.
    EXPECT_THAT(first.seen, ElementsAre(Pair(1, 255), Pair(2, 255), Pair(2, 255)));
}

TEST_F(PulseOverlayTimerTest, AClientJoiningLateStaysOnUntilTheNextFadeOut) {
    timer->addClient(&first, false);
    at(1100); // 100 ms into phase 3
    // The shared alpha is 0 at this moment, but a client that joins then is held at (1, 255)
    // instead of dropping out at once. The dimmed flag has no say, since the pulse is already
    // running.
    timer->addClient(&second, true);
    EXPECT_EQ(timer->overlayAlpha(&second), 255);
    EXPECT_EQ(timer->clientPhase(&second), 1);
    at(1250);
    EXPECT_EQ(second.last(), std::make_pair(1, 255));
    EXPECT_EQ(first.last(), std::make_pair(3, 0));
    at(1750); // fading in
    EXPECT_EQ(second.last(), std::make_pair(1, 255));
    EXPECT_EQ(first.last(), std::make_pair(4, 128));
    at(2000);
    EXPECT_EQ(second.last(), std::make_pair(1, 255));
    // Phase 2 starts from 255, the value the late client already shows, so it can rejoin here
    // without a jump.
    at(2500); // the fade-out begins: both follow the shared pulse
    at(2750);
    EXPECT_EQ(second.last(), std::make_pair(2, 128));
    EXPECT_EQ(first.last(), std::make_pair(2, 128));
    EXPECT_EQ(timer->overlayAlpha(&second), 128);
}

TEST_F(PulseOverlayTimerTest, AClientJoiningWhileOnIsNotLate) {
    timer->addClient(&first, false);
    at(200);
    // Joining in phase 1 there is nothing to wait out, so at 750 this client gets the shared 128.
    // The dimmed flag does not move the running pulse to phase 3 either.
    timer->addClient(&second, true);
    // A second registration starts nothing: the pulse keeps its phase.
    EXPECT_EQ(timer->phase(), 1);
    at(750);
    EXPECT_EQ(second.last(), std::make_pair(2, 128));
}

TEST_F(PulseOverlayTimerTest, RegistrationsAreKeptOnceAndUnknownRemovalsChangeNothing) {
    timer->addClient(&first, false);
    timer->addClient(&first, true);
    timer->removeClient(&second);
    EXPECT_EQ(timer->phase(), 1);
    first.seen.clear();
    // Each record gets the current pulse once, so a duplicate registration would show up as a
    // second entry.
    timer->notifyClients();
    EXPECT_THAT(first.seen, ElementsAre(Pair(1, 255)));
    // One removal is enough to stop it: there was one record.
    timer->removeClient(&first);
    EXPECT_EQ(timer->phase(), 0);
    EXPECT_FALSE(timer->hasClient(&first));
}

TEST_F(PulseOverlayTimerTest, RemovingTheLastClientStopsThePulseAtOnce) {
    timer->addClient(&first, false);
    timer->addClient(&second, false);
    at(750);
    timer->removeClient(&first);
    EXPECT_EQ(timer->phase(), 2);
    timer->removeClient(&second);
    EXPECT_EQ(timer->phase(), 0);
    EXPECT_EQ(timer->alpha(), 0);
    EXPECT_TRUE(frame().animations()->isEmpty());
    // Nobody is told of anything any more; everybody sees 0.
    first.seen.clear();
    second.seen.clear();
    // Time runs on from 750 to 3000 and would cross several phase boundaries if any animation were
    // left.
    at(3000);
    EXPECT_THAT(first.seen, IsEmpty());
    EXPECT_THAT(second.seen, IsEmpty());
    EXPECT_EQ(timer->overlayAlpha(&first), 0);
    EXPECT_EQ(timer->overlayAlpha(nullptr), 0);
    EXPECT_EQ(timer->clientPhase(&first), 0);
    // The next registration starts over.
    timer->addClient(&second, true);
    // The dimmed start is honoured again because no client was registered. It began at 3000, so
    // phase 4 is due 500 ms later, at 3500.
    EXPECT_EQ(second.last(), std::make_pair(3, 0));
    at(3500);
    EXPECT_EQ(timer->phase(), 4);
}

// A pointer the timer does not know reads the shared values, unlike a late client, which is held
// on. Nothing is sent to it.
TEST_F(PulseOverlayTimerTest, AnUnregisteredPointerSeesTheSharedPulse) {
    timer->addClient(&first, false);
    at(750);
    EXPECT_EQ(timer->overlayAlpha(&second), 128);
    EXPECT_EQ(timer->clientPhase(&second), 2);
}

// The leaver is registered first and removes itself while the timer is going through its clients.
// The one after it must still get its (2, 255), and the leaver must get nothing more, not even the
// second notification of the phase start.
TEST_F(PulseOverlayTimerTest, AClientMayLeaveFromItsOwnNotification) {
    // A button that stops pulsing when told of the fade-out.
    struct Leaver : UI::PulseOverlayTimerClient {
        UI::PulseOverlayTimer* timer = nullptr;
        int calls = 0;
        void pulseChanged(int phase, std::uint8_t) override {
            ++calls;
            if (phase == 2)
                timer->removeClient(this);
        }
    } leaver;
    leaver.timer = timer;
    timer->addClient(&leaver, false);
    timer->addClient(&first, false);
    at(500);
    EXPECT_FALSE(timer->hasClient(&leaver));
    EXPECT_EQ(first.last(), std::make_pair(2, 255));
    // Taken after the removal, so that any later call would raise the count above it.
    const int calls = leaver.calls;
    at(750);
    EXPECT_EQ(leaver.calls, calls);
}

TEST_F(PulseOverlayTimerTest, DeletingTheTimerStopsItsAnimations) {
    timer->addClient(&first, false);
    timer->removeClient(&first);
    timer->addClient(&first, false);
    delete timer;
    // The fixture's destructor uses and deletes timer, so it needs a live object again. The new
    // one has no clients and therefore adds no animations to the check below.
    timer = new UI::PulseOverlayTimer(frame(), nullptr, "Other");
    EXPECT_TRUE(frame().animations()->isEmpty());
    first.seen.clear();
    // 600 ms is past the first phase boundary, so a surviving animation would have had both ticks
    // and a phase change to report.
    at(600);
    EXPECT_THAT(first.seen, IsEmpty());
}

} // namespace
