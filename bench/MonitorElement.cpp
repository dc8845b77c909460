#include "tests/dsp/FakeElementHost.h"

#include "LinkPeer.h"
#include "monitor/AudioLinkThread.h"
#include "monitor/MonitorElement.h"
#include "monitor/ZMQAudioSink.h"
#include "monitor/ZMQContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

// One 512-frame stereo block through the monitor element's real-time entry
// (lock, mailbox drain, pull into the host's buffers, state posted if it
// changed) with audio buffered, beside the floor: a memcpy of the block's
// 4 KiB. The element's link thread does the socket work meanwhile; the
// editor is a scripted peer on the sink's context over inproc, and refills
// happen outside the timed part.

namespace {

using Clock = std::chrono::steady_clock;
using Context = Corvel::DriverBridge::ZMQ::ZMQContext;

constexpr unsigned kFrames = 512;
constexpr const char* kEndpoint = "inproc://bench-monitor-element";
constexpr int kTimedBlocks = 60;
// More than asked for: the rings keep up to one second, so one refill lasts
// for a timed run.
constexpr std::uint64_t kRefillBlocks = 90;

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
    }

    // Brings the buffer to frames: answers each request with kRefillBlocks
    // blocks, and while none is due plays blocks (untimed) down to the low
    // water, where the link asks again. False when the link stops asking.
    bool fill(std::uint64_t frames) {
        const auto giveUp = Clock::now() + std::chrono::seconds(5);
        while (element.GetSink()->bufferedFrames() < frames) {
            if (Clock::now() > giveUp)
                return false;
            if (peer.answerAudio(kRefillBlocks, element.GetSink()->bufferedFrames() >= kFrames ? 0 : 1)) {
                element.GetLink()->waitForTurns(element.GetLink()->turns() + 2, std::chrono::seconds(1));
            } else if (element.GetSink()->bufferedFrames() >= kFrames) {
                element.Process(kFrames, pointers);
            }
        }
        return true;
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
        if (!link.fill(kTimedBlocks * kFrames)) {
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
    }
    link.host.EndProcessCall();
    if (blocks > 0)
        state.counters["ns_per_block"] = totalNs / static_cast<double>(blocks);
}
// Each refill waits for the link thread's next request: a fixed count keeps the run short.
BENCHMARK(BM_MonitorElementBlockBuffered)->UseManualTime()->Iterations(2000);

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
