// One filter-bank frame (analysis and synthesis of one hop) at N = 2048 with
// the hop N / 8 and Blackman windows, beside its floor: the forward and
// inverse transforms of one frame with a memcpy of the hop.

#include "dsp/filters/OversampledFilterbank.h"
#include "platform/AlignedMemory.h"
#include "platform/RealFFT.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 2048;
constexpr int kHop = kSize / 8;

void transformFloor(benchmark::State& state) {
    const auto fft = Platform::RealFFT::create(11);
    Platform::AlignedBytes work = Platform::makeAlignedBytes(fft->workBufferBytes());
    std::vector<float> time(kSize, 0.25f);
    std::vector<float> spectrum(kSize + 2);
    std::vector<float> input(kHop, 0.5f);
    std::vector<float> output(kHop);
    for (auto _ : state) {
        fft->forward(time.data(), spectrum.data(), work.get());
        fft->inverse(spectrum.data(), time.data(), work.get());
        std::memcpy(output.data(), input.data(), kHop * sizeof(float));
        benchmark::DoNotOptimize(time.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kHop);
}

void analysisAndSynthesisFrame(benchmark::State& state) {
    DSP::OversampledFilterbank bank;
    bank.Init(1, 48000, 0);
    bank.Design(kSize, kHop, -2.0f);
    std::vector<float> input(kHop, 0.5f);
    std::vector<float> output(kHop);
    // Frames N + 2 floats apart, as the filter bank's callers lay them out.
    std::vector<float> spectrum(kSize + 2);
    const float* in = input.data();
    float* out = output.data();
    float* frames = spectrum.data();
    const float* constFrames = spectrum.data();
    for (auto _ : state) {
        bank.Analyze(&in, kHop, &frames, 0, 0);
        bank.Synthesize(&out, kHop, &constFrames, 0, 0);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kHop);
}

} // namespace

BENCHMARK(transformFloor)->Unit(benchmark::kNanosecond);
BENCHMARK(analysisAndSynthesisFrame)->Unit(benchmark::kNanosecond);
