// Partitioned convolution of a 48000-tap response at 512-frame blocks, in
// nanoseconds per block, beside the floor: one whole FFT convolution of the
// same length per block (the block against the response's full spectrum).

#include "dsp/PartConv.h"
#include "dsp/PartConvNoLock.h"
#include "dsp/VectorPrimitives.h"
#include "platform/AlignedMemory.h"
#include "platform/RealFFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kLength = 48000;
constexpr int kBlock = 512;

std::vector<float> response() {
    std::vector<float> values(kLength);
    std::uint32_t state = 12345;
    for (int i = 0; i < kLength; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
        values[static_cast<std::size_t>(i)] = noise * std::exp(-3.0f * static_cast<float>(i) / kLength);
    }
    return values;
}

void wholeFFTConvolutionFloor(benchmark::State& state) {
    const unsigned order = 16; // 65536 >= 48000 + 512
    const auto fft = Platform::RealFFT::create(order);
    const std::size_t n = fft->size();
    Platform::AlignedBytes work = Platform::makeAlignedBytes(fft->workBufferBytes());
    std::vector<float> time(n, 0.0f);
    std::vector<float> responseSpectrum(n + 2);
    std::vector<float> spectrum(n + 2);
    const std::vector<float> taps = response();
    std::copy(taps.begin(), taps.end(), time.begin());
    fft->forward(time.data(), responseSpectrum.data(), work.get());
    std::vector<float> block(kBlock, 0.25f);
    for (auto _ : state) {
        DSP::copyFloats(kBlock, block.data(), time.data());
        DSP::zeroFloats(static_cast<std::uint32_t>(n - kBlock), time.data() + kBlock);
        fft->forward(time.data(), spectrum.data(), work.get());
        DSP::multiplyComplexInPlace(static_cast<std::uint32_t>(n / 2 + 1), responseSpectrum.data(),
                                    spectrum.data());
        fft->inverse(spectrum.data(), time.data(), work.get());
        benchmark::DoNotOptimize(time.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}

void partConv(benchmark::State& state) {
    const std::vector<float> taps = response();
    const float* pointer = taps.data();
    DSP::PartConv convolver;
    convolver.Init(1, 48000, kBlock);
    convolver.SetImpulseResponses(&pointer, kLength, 1);
    std::vector<float> block(kBlock, 0.25f);
    float* channel = block.data();
    for (auto _ : state) {
        convolver.Process(&channel, kBlock, nullptr);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}

// Partition orders from minOrder to maxOrder: equal 512-sample partitions as
// the crossover makes them, or partitions doubling up to 8192.
void partConvNoLock(benchmark::State& state) {
    const int minOrder = static_cast<int>(state.range(0));
    const int maxOrder = static_cast<int>(state.range(1));
    const std::vector<float> taps = response();
    const float* pointer = taps.data();
    DSP::PartConvNoLock convolver(kLength, 1, 1, minOrder, maxOrder);
    convolver.SetImpulseResponses(kLength, &pointer, false);
    std::vector<float> input(kBlock, 0.25f);
    std::vector<float> output(kBlock);
    const float* in = input.data();
    float* out = output.data();
    float* const* outputs = &out;
    for (auto _ : state) {
        convolver.Process(kBlock, &in, &outputs, false);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}

} // namespace

BENCHMARK(wholeFFTConvolutionFloor)->Unit(benchmark::kNanosecond);
BENCHMARK(partConv)->Unit(benchmark::kNanosecond);
BENCHMARK(partConvNoLock)->Args({9, 9})->Args({9, 13})->Unit(benchmark::kNanosecond);
