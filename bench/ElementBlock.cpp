#include "tests/dsp/FakeElementHost.h"

#include "dsp/dispatcher/ElementDispatcher.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// One 512-frame stereo block through an element's real-time entry (lock,
// mailbox drain, one gain block), with an empty mailbox and with 16 pending
// parameter commands, beside the floor: a memcpy of the same bytes.

namespace {

constexpr unsigned kFrames = 512;
constexpr unsigned kChannels = 2;

class GainElement : public DSP::ElementDispatcher {
public:
    explicit GainElement(DSP::ElementHost* host)
        : DSP::ElementDispatcher(host, "Bench", 48000.0f, 1, 0, 0, 1) {
        RegisterFloatParam(0, "Gain", {0.0f, 2.0f}, 1.0f, &gain);
        FinishParamRegistration();
    }

protected:
    void ProcessBlock(unsigned frames, float** buffers) override {
        for (unsigned c = 0; c < kChannels; ++c) {
            float* samples = buffers[c];
            for (unsigned i = 0; i < frames; ++i) {
                samples[i] *= gain;
            }
        }
    }

private:
    float gain = 1.0f;
};

struct Block {
    std::vector<float> left = std::vector<float>(kFrames, 0.25f);
    std::vector<float> right = std::vector<float>(kFrames, 0.25f);
    float* pointers[kChannels] = {left.data(), right.data()};
};

void BM_MemcpyStereoBlockFloor(benchmark::State& state) {
    Block source, destination;
    for (auto _ : state) {
        std::memcpy(destination.left.data(), source.left.data(), kFrames * sizeof(float));
        std::memcpy(destination.right.data(), source.right.data(), kFrames * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrames * kChannels * sizeof(float));
}
BENCHMARK(BM_MemcpyStereoBlockFloor);

void BM_ElementBlockEmptyMailbox(benchmark::State& state) {
    DSPTest::FakeElementHost host;
    GainElement element(&host);
    Block block;
    host.BeginProcessCall();
    for (auto _ : state) {
        element.Process(kFrames, block.pointers);
        host.BlockOffsets().clear();
        benchmark::ClobberMemory();
    }
    host.EndProcessCall();
    state.SetBytesProcessed(state.iterations() * kFrames * kChannels * sizeof(float));
}
BENCHMARK(BM_ElementBlockEmptyMailbox);

// The commands are posted and settled on the "control side" outside the
// timed part; the time is the block with its drain of 16 commands.
void BM_ElementBlock16PendingCommands(benchmark::State& state) {
    DSPTest::FakeElementHost host;
    GainElement element(&host);
    Block block;
    host.BeginProcessCall();
    float value = 0.5f;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 16; ++i) {
            value = value == 0.5f ? 0.75f : 0.5f;
            element.SetParameterValue(1, "Gain", value);
        }
        state.ResumeTiming();
        element.Process(kFrames, block.pointers);
        state.PauseTiming();
        element.ServiceMailbox();
        host.BlockOffsets().clear();
        state.ResumeTiming();
    }
    host.EndProcessCall();
    state.SetBytesProcessed(state.iterations() * kFrames * kChannels * sizeof(float));
}
BENCHMARK(BM_ElementBlock16PendingCommands);

} // namespace
