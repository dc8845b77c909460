#include "tests/dsp/FakeElementHost.h"

#include "LinkPeer.h"
#include "monitor/MonitorElement.h"
#include "monitor/ZMQAudioSink.h"
#include "monitor/ZMQContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

// One 512-frame stereo block through the monitor element's real-time entry
// (lock, mailbox drain, pump, pull into the host's buffers, state posted)
// with audio buffered and no request due, beside the floor: a memcpy of the
// block's 4 KiB. The editor is a scripted peer on the sink's context over
// inproc; refills and the blocks that bring the next request happen outside
// the timed part.

namespace {

using Clock = std::chrono::steady_clock;
using Context = Corvel::DriverBridge::ZMQ::ZMQContext;

constexpr unsigned kFrames = 512;
constexpr const char* kEndpoint = "inproc://bench-monitor-element";
// 39936 frames: under the rings' cap of one second, and 60 blocks stay above
// the low water of 7200 frames.
constexpr std::uint32_t kRefillBlocks = 78;
constexpr int kTimedBlocks = 60;

class BenchMonitorElement : public DSP::MonitorElement {
public:
    BenchMonitorElement(DSP::ElementHost* host, std::shared_ptr<Context> context)
        : DSP::MonitorElement(host, 48000.0f, 1)
        , m_context(std::move(context)) {}

protected:
    void RecreateSink() override { InstallSink(m_context, kEndpoint); }

private:
    std::shared_ptr<Context> m_context;
};

struct Link {
    Link() {
        element.start();
        peer.acceptConnect();
        element.Process(0, pointers); // takes the block size and sends the first request
    }

    // Answers the audio request waiting at the peer, then lets the element
    // take the reply.
    bool refill() {
        if (!peer.answerAudio(kRefillBlocks))
            return false;
        element.Process(0, pointers);
        return element.GetSink()->state() == Corvel::DriverBridge::ZMQ::ZMQAudioSink::Connected;
    }

    // Plays blocks until the next request has gone out; false when it does
    // not go out while the refill lasts (the link fell back, say).
    bool runDown() {
        const auto awaiting = [this] {
            return element.GetSink()->state() == Corvel::DriverBridge::ZMQ::ZMQAudioSink::AwaitingAudio;
        };
        for (std::uint32_t b = 0; b < kRefillBlocks && !awaiting(); ++b)
            element.Process(kFrames, pointers);
        return awaiting();
    }

    // Declared in this order so that the element goes first and the context last.
    std::shared_ptr<Context> context = std::make_shared<Context>();
    LinkPeer peer{context->handle(), kEndpoint, kFrames};
    DSPTest::FakeElementHost host;
    BenchMonitorElement element{&host, context};
    std::vector<float> left = std::vector<float>(kFrames);
    std::vector<float> right = std::vector<float>(kFrames);
    float* pointers[2] = {left.data(), right.data()};
};

void BM_MonitorElementBlockBuffered(benchmark::State& state) {
    Link link;
    double totalNs = 0.0;
    std::uint64_t blocks = 0;
    link.host.BeginProcessCall();
    for (auto _ : state) {
        if (!link.refill()) {
            state.SkipWithError("the element took no refill");
            break;
        }
        const auto start = Clock::now();
        for (int b = 0; b < kTimedBlocks; ++b) {
            link.element.Process(kFrames, link.pointers);
            link.host.BlockOffsets().clear();
        }
        const double ns = nanosecondsSince(start);
        state.SetIterationTime(ns * 1e-9);
        totalNs += ns;
        blocks += kTimedBlocks;
        if (!link.runDown()) {
            state.SkipWithError("the element sent no next request");
            break;
        }
    }
    link.host.EndProcessCall();
    if (blocks > 0)
        state.counters["ns_per_block"] = totalNs / static_cast<double>(blocks);
}
BENCHMARK(BM_MonitorElementBlockBuffered)->UseManualTime();

// Timed as the element is, 60 blocks at a time.
void BM_MemcpyStereoBlockFloor4KiB(benchmark::State& state) {
    std::vector<float> source(2 * kFrames, 0.5f);
    std::vector<float> destination(2 * kFrames);
    double totalNs = 0.0;
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int b = 0; b < kTimedBlocks; ++b) {
            std::memcpy(destination.data(), source.data(), 2 * kFrames * sizeof(float));
            benchmark::ClobberMemory();
        }
        const double ns = nanosecondsSince(start);
        state.SetIterationTime(ns * 1e-9);
        totalNs += ns;
        blocks += kTimedBlocks;
    }
    state.counters["ns_per_block"] = totalNs / static_cast<double>(blocks);
}
BENCHMARK(BM_MemcpyStereoBlockFloor4KiB)->UseManualTime();

} // namespace
