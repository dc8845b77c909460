/*
 * Checks that an element's processing thread stays off the heap once it is warmed up, while
 * another thread drives it. A shared helper runs the blocks on a thread of its own, performs
 * control steps on the calling thread and returns the number of allocations counted. Two atomic
 * counters pace the threads: a block waits for its control step, and the control loop runs until
 * the last block is done. One test sends parameter changes and published states, the other toggles
 * activity under soft bypass while commands are posted.
 */
#include "ElementTestSupport.h"
#include "FakeElementHost.h"
#include "MonitorShapeElement.h"
#include "support/AllocationCounter.h"

#include "params/FloatParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using DSPTest::FakeElementHost;

namespace {

// The processing thread runs blocks while the control thread keeps changing
// parameters, servicing the mailbox and updating controllers. After the
// first blocks (which may reserve what they need) no block may touch the
// heap. Each counted block waits until the control thread has taken one
// more step than there were blocks before it, so every block meets fresh
// traffic however the two threads are scheduled.
std::size_t processingAllocations(DSP::ElementImpl& element, FakeElementHost& host,
                                  const std::function<void(int)>& controlStep,
                                  const std::function<void()>& processingStep) {
    constexpr int kWarmUp = 8;
    constexpr int kSteady = 400;
    std::atomic<int> blocksDone{0};
    // Holds the number of finished steps. Block i runs once it exceeds i, so block 0 needs one
    // step and block 399 needs 400.
    std::atomic<int> controlSteps{0};
    std::atomic<std::size_t> allocations{0};
    std::thread processing([&] {
        std::vector<float> left(512, 0.5f), right(512, 0.5f);
        float* buffers[] = {left.data(), right.data()};
        auto block = [&] {
            host.BeginProcessCall();
            processingStep();
            element.Process(512, buffers);
            host.EndProcessCall();
            host.BlockOffsets().clear();
        };
        // Warm-up blocks run without waiting for control steps and before counting starts, so
        // their allocations, like those of the two sample vectors, are left out.
        for (int i = 0; i < kWarmUp; ++i) {
            block();
        }
        AllocationCounter::start();
        for (int i = 0; i < kSteady; ++i) {
            while (controlSteps.load() <= i)
                std::this_thread::yield();
            block();
            blocksDone.store(i + 1);
        }
        // Counting stops before the lambda returns, so the release of its vectors falls outside
        // it.
        allocations = AllocationCounter::stop();
    });
    // Steps go on until the last block is reported, so the waiting block is sure to get its step
    // and the join cannot hang on it.
    for (int step = 0; blocksDone.load() < kSteady; ++step) {
        controlStep(step);
        controlSteps.store(step + 1);
        std::this_thread::yield();
    }
    processing.join();
    return allocations.load();
}

} // namespace

TEST(SteadyProcessing, ParameterTrafficAllocatesNothingOnTheProcessingThread) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    FakeElementHost host;
    DSPTest::MonitorShapeSet set(&host);
    set.Prepare(48000.0f, 1);
    // any_cast throws if the value holds another type; the assertion below catches a pointer that
    // is null.
    auto* gain = boost::any_cast<Controller::FloatParam*>(set.valueForKeyPath("Monitor.Gain"));
    ASSERT_NE(gain, nullptr);
    auto& element = *set.monitor;
    std::atomic<unsigned> state{0};

    const std::size_t allocations = processingAllocations(
        element, host,
        [&](int step) {
            // Cycles through 0, 0.5, 1, 1.5 and 2, so each step sets a value different from the
            // one before.
            gain->setValue(float(step % 5) * 0.5f);
            set.Idle();
            set.UpdateControllers();
        },
        [&] { element.stateToPublish = int(state.fetch_add(1) % 6); });
    // The processing thread has been joined, so this handles what the last blocks left behind.
    set.Idle();
    EXPECT_EQ(allocations, 0u);
    // Without this the test could pass with no gain change ever reaching the element.
    EXPECT_GT(element.gainCallbacks.load(), 1);
}

TEST(SteadyProcessing, SoftBypassScratchComesFromTheReservedPool) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    FakeElementHost host;
    DSPTest::PlainTestElement element(&host, 48000.0f, 1);
    element.SetSoftBypassEnabled(true);
    element.gain = 0.5f;
    element.poolBytesPerBlock = 256;
    // Counts blocks, warm-up included. Dividing by 7 keeps the element active for blocks 0 to 6,
    // inactive for 7 to 13, and so on, so both states and the changes between them fall in the
    // counted part.
    std::atomic<int> flips{0};
    DSPTest::CommandLog log;
    const std::size_t allocations = processingAllocations(
        element, host,
        [&](int step) {
            // Posts on steps 0, 3, 6 and so on, while the mailbox is serviced on every step.
            if (step % 3 == 0) {
                element.PostCommand(DSPTest::makeCommand(log, step));
            }
            element.ServiceMailbox();
        },
        [&] { element.active = (flips.fetch_add(1) / 7) % 2 == 0; });
    element.ServiceMailbox();
    EXPECT_EQ(allocations, 0u);
}
