/*
 * Follows parameter changes between the test thread, acting as the control side, and a separate
 * processing thread. A change from a controller is posted as a command, applied when Process
 * drains the mailbox, and counted as retired only after ServiceMailbox has taken it back. A change
 * from processing takes no command; UpdateControllers finds it by polling. The same poll must not
 * report a controller's own change a second time, which the tests check with counts of posted,
 * in-flight and retired commands and of values heard.
 */
#include "DispatchTestElement.h"
#include "FakeElementHost.h"

#include "params/EnumParam.h"
#include "params/FloatParam.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using DSPTest::DispatchTestElement;
using DSPTest::FakeElementHost;

// The control thread is the test's; the processing side runs on a thread of
// its own, one audio call at a time, inside a process call of the host.
class RoundTripTest : public ::testing::Test, public Trackable {
protected:
    // Takes a plain function pointer, so a lambda passed here cannot capture; it gets the element
    // as its argument instead.
    void RunProcessingCall(void (*work)(DispatchTestElement&)) {
        std::thread processing([this, work] {
            host.BeginProcessCall();
            work(element);
            host.EndProcessCall();
        });
        // Once joined, the thread's writes are visible here, so the test may read the element's
        // plain fields without a lock.
        processing.join();
    }

    FakeElementHost host;
    DispatchTestElement element{&host};
};

TEST_F(RoundTripTest, AControlSideChangeTravelsToTheProcessingThreadAndBack) {
    host.BeginProcessCall(); // audio is running
    host.EndProcessCall();
    Controller::FloatParam* gain = element.GetFloatController("Gain");
    ASSERT_NE(gain, nullptr);
    std::vector<float> heard;
    gain->valueChanged->connect([&](const float& v) { heard.push_back(v); }, trackableInternals());
    // Forgets the call made for the default when the parameters were committed.
    element.gainCalls.clear();

    gain->setValue(-12.0f);
    EXPECT_EQ(host.PostedCount(), 1u);
    EXPECT_EQ(host.InFlightCount(), 1u);
    EXPECT_EQ(element.gain, 0.0f) << "waiting in the Process FIFO";

    // The real-time entry with no audio only drains the mailbox.
    RunProcessingCall([](DispatchTestElement& e) { e.Process(0, nullptr); });
    EXPECT_EQ(element.gain, -12.0f);
    EXPECT_EQ(element.gainCalls, std::vector<float>{-12.0f});
    EXPECT_NE(element.gainThread, std::this_thread::get_id());
    EXPECT_EQ(host.RetiredCount(), 0u) << "handed back, not yet settled";

    element.ServiceMailbox();
    EXPECT_EQ(host.PostedCount(), 1u);
    EXPECT_EQ(host.RetiredCount(), 1u);
    EXPECT_EQ(host.InFlightCount(), 0u);

    element.UpdateControllers();
    EXPECT_EQ(heard, std::vector<float>{-12.0f}) << "announced once, when it was made";
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Gain"), 1u);
}

TEST_F(RoundTripTest, APostFromProcessingReachesTheControllerAtTheNextUpdate) {
    Controller::EnumParam* state = element.GetEnumController("Monitor State");
    ASSERT_NE(state, nullptr);
    std::vector<unsigned> heard;
    state->valueChanged->connect([&](const unsigned& v) { heard.push_back(v); }, trackableInternals());
    const unsigned refreshesBefore = host.refreshRequests.load();

    RunProcessingCall([](DispatchTestElement& e) { e.PublishState(2); });
    EXPECT_EQ(host.refreshRequests.load(), refreshesBefore + 1) << "the callback asked for a refresh";
    EXPECT_TRUE(heard.empty());

    element.UpdateControllers();
    EXPECT_EQ(heard, std::vector<unsigned>{2u});
    EXPECT_EQ(state->getValue(), 2u);
    EXPECT_EQ(host.PostedCount(), 0u) << "nothing travels through the mailbox for it";
}

TEST_F(RoundTripTest, WithAudioStoppedAChangeIsAppliedBeforeSetValueReturns) {
    // No process call will come to drain the mailbox, so the command is applied and retired inside
    // setValue, without a call to ServiceMailbox.
    host.StopProcessing();
    Controller::FloatParam* gain = element.GetFloatController("Gain");
    gain->setValue(6.0f);
    EXPECT_EQ(element.gain, 6.0f);
    EXPECT_EQ(host.PostedCount(), 1u);
    EXPECT_EQ(host.RetiredCount(), 1u);
    element.UpdateControllers();
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Gain"), 1u);
}

TEST_F(RoundTripTest, ManyQueuedChangesArriveInOrderAndNoneIsReportedBack) {
    host.BeginProcessCall();
    host.EndProcessCall();
    Controller::EnumParam* state = element.GetEnumController("Monitor State");
    std::vector<unsigned> heard;
    state->valueChanged->connect([&](const unsigned& v) { heard.push_back(v); }, trackableInternals());
    element.stateCalls.clear();
    // Neighbouring values differ, starting with 1 against the default 0, so each call posts. Round
    // 199 gives 1 + 199 % 5 = 5, the value expected at the end.
    for (unsigned round = 0; round < 200; ++round)
        state->setValue(1u + round % 5u);
    EXPECT_EQ(host.PostedCount(), 200u);

    RunProcessingCall([](DispatchTestElement& e) { e.Process(0, nullptr); });
    element.ServiceMailbox();
    element.UpdateControllers();
    EXPECT_EQ(element.state, 5u);
    EXPECT_EQ(element.stateCalls.size(), 200u);
    EXPECT_EQ(host.RetiredCount(), 200u);
    EXPECT_EQ(heard.size(), 200u) << "each change heard once, when made; the poll adds nothing";
}

TEST_F(RoundTripTest, ChangesMadeWhileTheProcessingThreadRunsAreReportedExactlyOnce) {
    Controller::FloatParam* gain = element.GetFloatController("Gain");
    std::vector<float> heard;
    gain->valueChanged->connect([&](const float& v) { heard.push_back(v); }, trackableInternals());
    // Done before the thread starts so that the first changes are queued; with a stopped host they
    // would be applied on this thread.
    host.BeginProcessCall(); // the host counts as processing from here on
    host.EndProcessCall();

    std::atomic<bool> stop{false};
    std::thread processing([&] {
        while (!stop.load()) {
            host.BeginProcessCall();
            element.Process(0, nullptr);
            host.EndProcessCall();
        }
    });
    constexpr int kChanges = 2000;
    for (int i = 0; i < kChanges; ++i) {
        // Alternates so that each pass is a real change; an equal value would post nothing. The
        // last pass, i = 1999, is odd and leaves -2.
        gain->setValue(i % 2 == 0 ? -1.0f : -2.0f);
        // Servicing at every seventh change lets polls fall while commands may still be on their
        // way, the moment at which a change could be mistaken for one from processing.
        if (i % 7 == 0) {
            element.ServiceMailbox();
            element.UpdateControllers();
        }
    }
    stop.store(true);
    processing.join();
    // The UI FIFO hands back at most 511 commands per drain; the rest wait in
    // the Process FIFO for the next rounds.
    for (int round = 0; round < 100 && host.InFlightCount() != 0; ++round) {
        // The processing thread has ended, so this thread may take its part. At the full 511
        // commands a round even all 2000 are back after four rounds; the bound of 100 makes a lost
        // command fail the counts below instead of looping for ever.
        element.Process(0, nullptr);
        element.ServiceMailbox();
    }
    element.UpdateControllers();

    // Every change was heard and reported once, when it was made; polling
    // never mistook one on its way for a change of the processing side.
    EXPECT_EQ(heard.size(), std::size_t(kChanges));
    EXPECT_EQ(host.CountRecords(FakeElementHost::Event::ValueChanged, "Gain"), std::size_t(kChanges));
    EXPECT_EQ(element.gain, -2.0f);
    EXPECT_EQ(host.PostedCount(), unsigned(kChanges));
    EXPECT_EQ(host.RetiredCount(), unsigned(kChanges));
}

} // namespace
