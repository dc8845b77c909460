// A forward and an inverse transform of one length, on arrays that start on a
// 64-byte boundary (FFTW's vector code) and on arrays one float off it (the
// unaligned fallback), at 1024 and 65536 points: what aligned storage saves.

#include "platform/RealFFT.h"
#include "platform/AlignedMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void forwardAndInverse(benchmark::State& state) {
    const auto order = static_cast<unsigned>(state.range(0));
    const std::size_t offset = static_cast<std::size_t>(state.range(1));
    const auto fft = Platform::RealFFT::create(order);
    const std::size_t n = fft->size();
    const std::size_t stride = (n + 2 + 16) / 16 * 16 + 16;
    Platform::AlignedBytes storage = Platform::makeAlignedBytes(2 * stride * sizeof(float));
    Platform::AlignedBytes work = Platform::makeAlignedBytes(fft->workBufferBytes());
    float* time = reinterpret_cast<float*>(storage.get()) + offset;
    float* spectrum = reinterpret_cast<float*>(storage.get()) + stride + offset;
    for (std::size_t i = 0; i < n; ++i)
        time[i] = static_cast<float>(i % 17) * 0.1f - 0.8f;
    for (auto _ : state) {
        fft->forward(time, spectrum, work.get());
        fft->inverse(spectrum, time, work.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

} // namespace

// Arguments: order, then the offset in floats from the 64-byte boundary.
BENCHMARK(forwardAndInverse)->Args({10, 0})->Args({10, 1})->Args({16, 0})->Args({16, 1});
