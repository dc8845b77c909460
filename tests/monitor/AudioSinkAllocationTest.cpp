#include "AudioLinkFixture.h"
#include "support/AllocationCounter.h"

#include "monitor/AudioLinkThread.h"

#include <chrono>

namespace {

using Corvel::DriverBridge::ZMQ::AudioLinkThread;

// The sink's two sides on two threads, as the element runs them: a link
// thread pumps, this thread pulls. Every frame arrives once and in order,
// and the pulling side makes no heap call at all, frees included.
TEST_F(AudioLinkTest, PullingBesideTheLinkThreadKeepsOrderAndMakesNoHeapCall) {
    auto sink = makeSink();
    const Request first = connectSink(*sink, 512);
    peer.reply(first, audioReply(512, 9600 / 512));
    AudioLinkThread link(*sink);

    std::vector<float> left(480);
    std::vector<float> right(480);
    float* buffers[] = {left.data(), right.data()};
    std::uint64_t expected = 0;
    std::uint64_t requests = 1; // the first, answered above
    std::uint64_t allocations = 0;
    // The editor's side, not measured.
    auto serve = [&] {
        const bool answered = answerWaitingRequest(512);
        requests += answered;
        return answered;
    };
    for (int block = 0; block < 3000; ++block) {
        serve();
        while (sink->bufferedFrames() < 480) {
            if (!serve()) {
                ASSERT_TRUE(
                    link.waitForTurns(link.turns() + 2, std::chrono::milliseconds(kGuardMilliseconds)));
            }
        }
        AllocationCounter::start();
        const std::uint64_t pulled = sink->pull(480, buffers); // not a multiple of the block size
        allocations += AllocationCounter::stop();
        ASSERT_EQ(pulled, 480u);
        for (std::uint64_t i = 0; i < pulled; ++i, ++expected) {
            ASSERT_EQ(left[i], counterValue(expected, 0)) << "frame " << expected;
            ASSERT_EQ(right[i], counterValue(expected, 1)) << "frame " << expected;
        }
        ASSERT_LE(sink->bufferedFrames(), sink->ringLimit());
    }
    if (AllocationCounter::available()) {
        EXPECT_EQ(allocations, 0u);
    }
    // A reply never brings more than the target, 18 blocks of 512.
    EXPECT_GE(requests * 9216u, 3000u * 480u) << "requests must have gone out while pulling";
}

} // namespace
