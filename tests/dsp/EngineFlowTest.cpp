/*
 * Drives parameter changes across the control and processing sides of one element set and checks
 * when each side sees them. The fixture pairs the set with a fake host and can run blocks on a
 * second thread, while the test thread sets controllers and calls the set's update methods.
 * Control changes travel as posted commands that a block executes; values published by the element
 * wait for UpdateControllers. Two tests call Process themselves with no second thread, so their
 * order of steps is fixed.
 */
#include "FakeElementHost.h"
#include "MonitorShapeElement.h"

#include "params/EnumParam.h"
#include "params/FloatParam.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using DSPTest::FakeElementHost;
using DSPTest::MonitorShapeSet;

namespace {

// The whole road of a parameter change with a real processing thread: the
// control thread drives the set and the controllers, the processing thread
// runs blocks through the element.
class EngineFlow : public ::testing::Test {
protected:
    // The members are built before this body runs, so every test starts with an element already
    // prepared at 48000 Hz.
    EngineFlow() { set.Prepare(48000.0f, 1); }

    template <typename Param>
    Param* Persistent(const char* path) {
        // The pointer form of any_cast gives null when the stored type is not exactly Param*, so a
        // wrong type ends in a null result that the callers assert on, not in an exception.
        const boost::any value = set.valueForKeyPath(path);
        Param* const* param = boost::any_cast<Param*>(&value);
        return param ? *param : nullptr;
    }

    // Runs blocks on a second thread until told to stop; the host counts as
    // processing all the while.
    void StartProcessing() {
        // Cleared before the thread starts, or a second run after StopProcessing would leave its
        // loop at once.
        stop = false;
        processing = std::thread([this] {
            std::vector<float> left(512), right(512);
            float* buffers[] = {left.data(), right.data()};
            while (!stop.load()) {
                host.BeginProcessCall();
                set.monitor->Process(512, buffers);
                host.EndProcessCall();
                // Counted after EndProcessCall, so the number covers finished blocks only.
                blocks.fetch_add(1);
            }
        });
    }
    void StopProcessing() {
        stop = true;
        // A test that starts the thread has to reach this join: destroying a std::thread that is
        // still joinable terminates the program. Avoid ASSERT macros between start and stop, since
        // they return early.
        processing.join();
    }
    // Waits for the processing thread to complete a few more blocks (by
    // count, never by time).
    void WaitForBlocks(int count) {
        // With 7 blocks done and a count of 2, this waits for 9. The first of those may have been
        // under way already, so only the second is sure to have begun after the call.
        const int target = blocks.load() + count;
        while (blocks.load() < target) {
            std::this_thread::yield();
        }
    }

    FakeElementHost host;
    // Declared after host because it takes its address; members are destroyed in reverse, so the
    // set goes before the host it points to.
    MonitorShapeSet set{&host};
    std::thread processing;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
};

struct Observer : Trackable {
    std::vector<unsigned> states;
    std::vector<float> gains;
};

} // namespace

TEST_F(EngineFlow, ControlSideChangeMakesOneRoundTripThroughTheProcessingThread) {
    Controller::FloatParam* gain = Persistent<Controller::FloatParam>("Monitor.Gain");
    ASSERT_NE(gain, nullptr);
    StartProcessing();
    WaitForBlocks(1);
    // Taken as a baseline so that commands posted during preparation do not disturb the counts
    // below.
    const unsigned postedBefore = host.PostedCount();

    gain->setValue(2.5f);
    EXPECT_EQ(host.PostedCount(), postedBefore + 1);
    while (set.monitor->gainCallbacks.load() < 2) { // one at commit, one now
        std::this_thread::yield();
    }
    EXPECT_EQ(set.monitor->appliedGain.load(), 2.5f);
    WaitForBlocks(2);
    StopProcessing();

    set.Idle();
    EXPECT_EQ(host.PostedCount(), postedBefore + 1);
    // The retired total includes the earlier commands too, so equality with the posted total means
    // every command came back.
    EXPECT_EQ(host.RetiredCount(), postedBefore + 1);
    EXPECT_EQ(host.InFlightCount(), 0u);
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::BeginGesture, "Gain"), 1u);
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Gain"), 1u);
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::EndGesture, "Gain"), 1u);
    EXPECT_EQ(gain->getValue(), 2.5f);

    set.UpdateControllers();
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Gain"), 1u)
        << "the change is not announced a second time";
}

TEST_F(EngineFlow, ProcessingSideValueReachesTheControllerAtTheNextUpdate) {
    Controller::EnumParam* state = Persistent<Controller::EnumParam>("Monitor.Monitor State");
    ASSERT_NE(state, nullptr);
    Observer observer;
    state->valueChanged->connect([&observer](const unsigned& v) { observer.states.push_back(v); },
                                 observer.trackableInternals());

    StartProcessing();
    set.monitor->stateToPublish = 3;
    while (set.monitor->stateCallbacks.load() < 2) {
        std::this_thread::yield();
    }
    StopProcessing();
    EXPECT_GE(host.refreshRequests.load(), 1u);
    // The element has already run its state callback by now, yet the observer stays empty because
    // delivery needs UpdateControllers on this thread.
    EXPECT_TRUE(observer.states.empty()) << "nothing reaches the control side before the update";

    set.UpdateControllers();
    EXPECT_EQ(observer.states, std::vector<unsigned>{3});
    EXPECT_EQ(state->getValue(), 3u);
    EXPECT_EQ(state->getValueName(3), String("Busy"));
    // With no new value published, a second update must not notify again.
    set.UpdateControllers();
    EXPECT_EQ(observer.states, std::vector<unsigned>{3});
}

// A new Prepare builds a new element; the persistent parameter stays the
// same object and its observers hear the new element.
TEST_F(EngineFlow, PrepareReplacesTheElementButNotThePersistentParameter) {
    Controller::EnumParam* before = Persistent<Controller::EnumParam>("Monitor.Monitor State");
    ASSERT_NE(before, nullptr);
    Observer observer;
    before->valueChanged->connect([&observer](const unsigned& v) { observer.states.push_back(v); },
                                  observer.trackableInternals());
    // Kept as a raw pointer for comparing addresses only. Holding a shared_ptr here, or in the
    // handlers below, would keep the old element alive and the instance count at 2.
    const DSP::Element* oldElement = set.monitor.get();

    std::vector<const DSP::Element*> removed, added, ready;
    Trackable signalOwner;
    set.elementRemovingSignal.connect(
        [&](const String&, std::shared_ptr<DSP::Element> e) { removed.push_back(e.get()); },
        signalOwner.trackableInternals());
    set.elementAddedSignal.connect(
        [&](const String&, std::shared_ptr<DSP::Element> e) { added.push_back(e.get()); },
        signalOwner.trackableInternals());
    set.elementReadySignal.connect(
        [&](const String&, std::shared_ptr<DSP::Element> e) { ready.push_back(e.get()); },
        signalOwner.trackableInternals());

    set.Prepare(44100.0f, 1);
    EXPECT_NE(set.monitor.get(), oldElement);
    EXPECT_EQ(set.FindElement("Monitor"), set.monitor);
    EXPECT_EQ(DSPTest::MonitorShapeElement::instances.load(), 1) << "the old element is gone";
    EXPECT_EQ(removed, std::vector<const DSP::Element*>{oldElement});
    EXPECT_EQ(added, std::vector<const DSP::Element*>{set.monitor.get()});
    EXPECT_EQ(ready, std::vector<const DSP::Element*>{set.monitor.get()});
    EXPECT_EQ(Persistent<Controller::EnumParam>("Monitor.Monitor State"), before);

    set.monitor->stateToPublish = 2;
    // A call with zero frames and no buffers is enough to make the element publish its state.
    set.monitor->Process(0, nullptr);
    set.UpdateControllers();
    // Only the last entry is checked, which leaves room for notifications caused by the swap
    // itself.
    EXPECT_EQ(observer.states.back(), 2u);
    EXPECT_EQ(before->getValue(), 2u);
}

// More than 2.5 s without a block: the control side applies the change
// itself before setValue returns.
TEST_F(EngineFlow, StoppedProcessingAppliesChangesAtOnce) {
    Controller::FloatParam* gain = Persistent<Controller::FloatParam>("Monitor.Gain");
    ASSERT_NE(gain, nullptr);
    host.BeginProcessCall();
    host.EndProcessCall();
    // The process call stamped the clock's start value, 1000, so the host counts as active while
    // the time is below 3500. The clock now reads 3501.
    host.AdvanceMs(2501);

    gain->setValue(3.0f);
    EXPECT_EQ(set.monitor->appliedGain.load(), 3.0f);
    EXPECT_EQ(host.InFlightCount(), 0u);

    host.AdvanceMs(0);
    // Stamps the last block at 3501, so the host stays active until 6001 even though no call is in
    // progress when the gain is set.
    host.BeginProcessCall();
    host.EndProcessCall();
    gain->setValue(0.5f);
    EXPECT_EQ(set.monitor->appliedGain.load(), 3.0f)
        << "audio runs again: the change waits for the next block";
    set.monitor->Process(0, nullptr);
    EXPECT_EQ(set.monitor->appliedGain.load(), 0.5f);
}
