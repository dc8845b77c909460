#include "LinkPeer.h"
#include "monitor/AudioLinkThread.h"
#include "monitor/ZMQAudioSink.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

// The audio link's two sides, per 512-frame stereo block. The audio thread's
// share is pull alone, timed while the sink's link thread runs beside it.
// The link thread's share is one pump that takes a one-block reply into the
// rings and sends the next request, timed on the calling thread as the link
// thread would run it. The floor is a memcpy of the block's 4 KiB. The editor
// is a scripted peer on the sink's own context over inproc, answering outside
// the timed part.

namespace {

using namespace Corvel::DriverBridge::ZMQ;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBlock = 512;
constexpr const char* kEndpoint = "inproc://bench-audio-sink";

struct Link {
    explicit Link(AudioThresholds thresholds) {
        sink = std::make_unique<ZMQAudioSink>(context, kEndpoint, "bench", 48000.0f, 1, thresholds);
        sink->connect();
        peer.acceptConnect();
        sink->pump(); // takes the block size and sends the first audio request
    }

    // Answers the audio request waiting at the peer with groups blocks.
    bool answer(std::uint32_t groups, int waitMilliseconds = 1000) {
        return peer.answerAudio(groups, waitMilliseconds);
    }

    void pull() { sink->pull(kBlock, buffers); }

    // Declared in this order so that the sink goes first and the context last.
    std::shared_ptr<ZMQContext> context = std::make_shared<ZMQContext>();
    LinkPeer peer{context->handle(), kEndpoint, kBlock};
    std::unique_ptr<ZMQAudioSink> sink;
    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
    float* buffers[2] = {left.data(), right.data()};
};

// 120 blocks timed together, so the clock's own cost is spread thin; the
// link thread refills between the timed runs (it asks once the rings are
// empty: low water 1).
void BM_AudioSinkPullBesideTheLinkThread(benchmark::State& state) {
    constexpr int kTimedBlocks = 120;
    constexpr std::uint32_t kRefillBlocks = 128;
    Link link({1, std::uint64_t{kRefillBlocks} * kBlock});
    link.answer(kRefillBlocks);
    link.sink->pump();
    AudioLinkThread thread(*link.sink);
    double totalNs = 0.0;
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        while (link.sink->bufferedFrames() < kTimedBlocks * kBlock) {
            if (link.sink->bufferedFrames() > 0)
                link.pull();
            else if (link.answer(kRefillBlocks, 5))
                thread.waitForTurns(thread.turns() + 2, std::chrono::seconds(1));
        }
        const auto start = Clock::now();
        for (int b = 0; b < kTimedBlocks; ++b)
            link.pull();
        const double ns = nanosecondsSince(start);
        state.SetIterationTime(ns * 1e-9);
        totalNs += ns;
        blocks += kTimedBlocks;
    }
    state.counters["ns_per_block"] = totalNs / static_cast<double>(blocks);
}
BENCHMARK(BM_AudioSinkPullBesideTheLinkThread)->UseManualTime()->Iterations(2000);

// The link thread's turn for a reply: take one block in, send the next
// request (2048 frames stay buffered, below the low water of 4096).
void BM_AudioSinkLinkTurnWithReplyAndRequest(benchmark::State& state) {
    Link link({4096, 4096 + kBlock});
    link.answer(4);
    link.sink->pump();
    double totalNs = 0.0;
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        link.answer(1);
        const auto start = Clock::now();
        link.sink->pump();
        const double ns = nanosecondsSince(start);
        link.pull();
        state.SetIterationTime(ns * 1e-9);
        totalNs += ns;
        ++blocks;
    }
    if (link.sink->state() != ZMQAudioSink::AwaitingAudio)
        state.SkipWithError("the sink stopped requesting audio");
    state.counters["ns_per_block"] = totalNs / static_cast<double>(blocks);
}
BENCHMARK(BM_AudioSinkLinkTurnWithReplyAndRequest)->UseManualTime();

// Timed as the pulls are, 120 blocks at a time.
void BM_MemcpyFloor4KiB(benchmark::State& state) {
    constexpr int kTimedBlocks = 120;
    std::vector<float> source(2 * kBlock, 0.5f);
    std::vector<float> destination(2 * kBlock);
    double totalNs = 0.0;
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int b = 0; b < kTimedBlocks; ++b) {
            std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
            benchmark::DoNotOptimize(destination.data());
            benchmark::ClobberMemory();
        }
        const double ns = nanosecondsSince(start);
        state.SetIterationTime(ns * 1e-9);
        totalNs += ns;
        blocks += kTimedBlocks;
    }
    state.counters["ns_per_block"] = totalNs / static_cast<double>(blocks);
}
BENCHMARK(BM_MemcpyFloor4KiB)->UseManualTime();

} // namespace
