// Partitioned convolution of a 48000-tap response at 512-frame blocks, fed a
// real signal (a second of a decaying chord with noise, looped), in
// nanoseconds per block: the mean and, since the cost of a partitioned
// convolution is uneven from block to block, the 99th percentile and the
// largest (p99_ns, max_ns). Beside it the reference it must beat: a plain
// uniformly partitioned convolver with the same FFT, block and response (94
// partitions of 512 in a frequency-domain delay line, every block the same
// work), and the floor: one whole FFT convolution of the same length per
// block.
//
//   build/bin/bench_PartitionedConvolution --benchmark_counters_tabular=true

#include "dsp/filters/PartConv.h"
#include "dsp/filters/PartConvNoLock.h"
#include "dsp/primitives/VectorPrimitives.h"
#include "platform/AlignedMemory.h"
#include "platform/RealFFT.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLength = 48000;
constexpr int kBlock = 512;
constexpr int kRate = 48000;
constexpr std::int64_t kBlocks = 20000;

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

// One second of a struck chord, decaying, with a little noise: audio as a
// convolver meets it, never its own output fed back.
const std::vector<float>& signal() {
    static const std::vector<float> samples = [] {
        std::vector<float> values(static_cast<std::size_t>(kRate));
        std::uint32_t state = 777;
        const double frequencies[] = {220.0, 277.18, 329.63, 440.0};
        for (int i = 0; i < kRate; ++i) {
            const double t = static_cast<double>(i) / kRate;
            double sample = 0.0;
            for (const double f : frequencies)
                sample += 0.2 * std::sin(2.0 * std::numbers::pi * f * t);
            state = state * 1664525u + 1013904223u;
            const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
            values[static_cast<std::size_t>(i)] =
                static_cast<float>(sample * std::exp(-2.0 * t) + 0.01 * noise);
        }
        return values;
    }();
    return samples;
}

// The next block of the looped signal.
const float* blockAt(std::int64_t block) {
    const std::int64_t perLoop = kRate / kBlock;
    return signal().data() + (block % perLoop) * kBlock;
}

// Times every block; reports the mean through the manual time and the
// spread as counters.
template <typename Process>
void timeBlocks(benchmark::State& state, Process process) {
    std::vector<double> nanoseconds;
    nanoseconds.reserve(static_cast<std::size_t>(state.max_iterations));
    std::int64_t block = 0;
    for (auto _ : state) {
        const float* input = blockAt(block++);
        const auto start = Clock::now();
        process(input);
        const auto end = Clock::now();
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const std::size_t n = nanoseconds.size();
    if (n > 0) {
        state.counters["p99_ns"] = nanoseconds[std::min(n - 1, n * 99 / 100)];
        state.counters["max_ns"] = nanoseconds.back();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// A convolver whose output went to infinity or NaN measured nothing useful.
void checkFinite(benchmark::State& state, const std::vector<float>& output) {
    if (!std::all_of(output.begin(), output.end(), [](float s) { return std::isfinite(s); }))
        state.SkipWithError("the output is not finite");
}

// Uniformly partitioned overlap-save: the last two blocks are transformed
// (FFT of 2B), the spectrum goes into a delay line of P slots, and the sum of
// slot k times response partition k is transformed back; its second half is
// the output. 1/N is folded into the response spectra, as PartConv does.
class UniformPartitionedConvolver {
public:
    UniformPartitionedConvolver(const std::vector<float>& taps, int block)
        : m_block(block)
        , m_fft(Platform::RealFFT::create(static_cast<unsigned>(std::log2(2 * block))))
        , m_partitions((static_cast<int>(taps.size()) + block - 1) / block)
        , m_stride((2 * block + 2 + 15) / 16 * 16)
        , m_work(Platform::makeAlignedBytes(m_fft->workBufferBytes()))
        , m_time(Platform::makeAlignedBytes(sizeof(float) * m_stride))
        , m_input(Platform::makeAlignedBytes(sizeof(float) * m_stride))
        , m_sum(Platform::makeAlignedBytes(sizeof(float) * m_stride))
        , m_slots(Platform::makeAlignedBytes(sizeof(float) * m_stride * m_partitions))
        , m_responses(Platform::makeAlignedBytes(sizeof(float) * m_stride * m_partitions)) {
        const int n = 2 * block;
        const float scale = 1.0f / static_cast<float>(n);
        for (int p = 0; p < m_partitions; ++p) {
            float* time = floats(m_time);
            DSP::zeroFloats(static_cast<std::uint32_t>(n), time);
            const int start = p * block;
            const int taken = std::min(block, static_cast<int>(taps.size()) - start);
            DSP::copyFloats(static_cast<std::uint32_t>(taken), taps.data() + start, time);
            float* spectrum = floats(m_responses) + static_cast<std::size_t>(p) * m_stride;
            m_fft->forward(time, spectrum, m_work.get());
            for (int i = 0; i < n + 2; ++i)
                spectrum[i] *= scale;
        }
    }

    void process(const float* input, float* output) noexcept {
        const auto n = static_cast<std::uint32_t>(2 * m_block);
        const auto bins = static_cast<std::uint32_t>(m_block + 1);
        float* window = floats(m_input);
        DSP::moveFloats(static_cast<std::uint32_t>(m_block), window + m_block, window);
        DSP::copyFloats(static_cast<std::uint32_t>(m_block), input, window + m_block);
        m_newest = (m_newest + m_partitions - 1) % m_partitions;
        m_fft->forward(window, slot(m_newest), m_work.get());
        float* sum = floats(m_sum);
        DSP::zeroFloats(n + 2, sum);
        for (int k = 0; k < m_partitions; ++k)
            DSP::addProductComplex(bins, slot((m_newest + k) % m_partitions),
                                   floats(m_responses) + static_cast<std::size_t>(k) * m_stride, sum);
        float* time = floats(m_time);
        m_fft->inverseUnscaled(sum, time);
        DSP::copyFloats(static_cast<std::uint32_t>(m_block), time + m_block, output);
    }

private:
    static float* floats(const Platform::AlignedBytes& bytes) {
        return reinterpret_cast<float*>(bytes.get());
    }
    float* slot(int index) { return floats(m_slots) + static_cast<std::size_t>(index) * m_stride; }

    int m_block;
    std::unique_ptr<Platform::RealFFT> m_fft;
    int m_partitions;
    std::size_t m_stride;
    Platform::AlignedBytes m_work;
    Platform::AlignedBytes m_time;
    Platform::AlignedBytes m_input;
    Platform::AlignedBytes m_sum;
    Platform::AlignedBytes m_slots;
    Platform::AlignedBytes m_responses;
    int m_newest = 0;
};

void partConv(benchmark::State& state) {
    const std::vector<float> taps = response();
    const float* pointer = taps.data();
    DSP::PartConv convolver;
    convolver.Init(1, kRate, kBlock);
    convolver.SetImpulseResponses(&pointer, kLength, 1);
    std::vector<float> output(kBlock);
    float* out = output.data();
    timeBlocks(state, [&](const float* input) {
        float* in = const_cast<float*>(input);
        convolver.Process(&in, kBlock, &out);
    });
    checkFinite(state, output);
}

void uniformPartitionedConvolver(benchmark::State& state) {
    UniformPartitionedConvolver convolver(response(), kBlock);
    std::vector<float> output(kBlock);
    timeBlocks(state, [&](const float* input) { convolver.process(input, output.data()); });
    checkFinite(state, output);
}

void wholeFFTConvolutionFloor(benchmark::State& state) {
    const unsigned order = 16; // 65536 >= 48000 + 512
    const auto fft = Platform::RealFFT::create(order);
    const std::size_t n = fft->size();
    Platform::AlignedBytes work = Platform::makeAlignedBytes(fft->workBufferBytes());
    Platform::AlignedBytes timeBytes = Platform::makeAlignedBytes(n * sizeof(float));
    Platform::AlignedBytes responseBytes = Platform::makeAlignedBytes((n + 2) * sizeof(float));
    Platform::AlignedBytes spectrumBytes = Platform::makeAlignedBytes((n + 2) * sizeof(float));
    float* time = reinterpret_cast<float*>(timeBytes.get());
    float* responseSpectrum = reinterpret_cast<float*>(responseBytes.get());
    float* spectrum = reinterpret_cast<float*>(spectrumBytes.get());
    const std::vector<float> taps = response();
    std::copy(taps.begin(), taps.end(), time);
    fft->forward(time, responseSpectrum, work.get());
    timeBlocks(state, [&](const float* input) {
        DSP::copyFloats(kBlock, input, time);
        DSP::zeroFloats(static_cast<std::uint32_t>(n - kBlock), time + kBlock);
        fft->forward(time, spectrum, work.get());
        DSP::multiplyComplexInPlace(static_cast<std::uint32_t>(n / 2 + 1), responseSpectrum, spectrum);
        fft->inverseUnscaled(spectrum, time);
    });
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
    std::vector<float> output(kBlock);
    float* out = output.data();
    float* const* outputs = &out;
    timeBlocks(state, [&](const float* input) { convolver.Process(kBlock, &input, &outputs, false); });
}

} // namespace

BENCHMARK(partConv)->UseManualTime()->Iterations(kBlocks)->Unit(benchmark::kNanosecond);
BENCHMARK(uniformPartitionedConvolver)->UseManualTime()->Iterations(kBlocks)->Unit(benchmark::kNanosecond);
BENCHMARK(wholeFFTConvolutionFloor)->UseManualTime()->Iterations(2000)->Unit(benchmark::kNanosecond);
BENCHMARK(partConvNoLock)
    ->Args({9, 9})
    ->Args({9, 13})
    ->UseManualTime()
    ->Iterations(kBlocks)
    ->Unit(benchmark::kNanosecond);
