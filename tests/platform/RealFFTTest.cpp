/*
 * Checks a Fourier transform of real input against signals whose spectrum is known and against its
 * own inverse. A transform of order k takes 2^k samples to 2^(k-1) + 1 complex bins, laid out as
 * real and imaginary parts in turn, so a spectrum takes two floats more than the signal. Callers
 * bring a work buffer of workBufferBytes() to forward and inverse; threads may share the transform
 * but not the buffer.
 */
#include "platform/RealFFT.h"
#include "platform/AlignedMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

using Platform::RealFFT;

// The same seed gives the same samples in each run, all between -1 and 1, so the tolerances below
// can be fixed.
std::vector<float> randomSignal(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> signal(n);
    for (float& sample : signal)
        sample = distribution(generator);
    return signal;
}

std::vector<char> workFor(const RealFFT& fft) {
    return std::vector<char>(fft.workBufferBytes());
}

TEST(RealFFT, MadeOnlyForSupportedOrders) {
    EXPECT_EQ(RealFFT::create(0), nullptr);
    EXPECT_EQ(RealFFT::create(RealFFT::kMaxOrder + 1), nullptr);
    EXPECT_EQ(RealFFT::create(32), nullptr);
    auto fft = RealFFT::create(5);
    ASSERT_NE(fft, nullptr);
    EXPECT_EQ(fft->order(), 5u);
    EXPECT_EQ(fft->size(), 32u);
    // 2^5 samples give 17 bins of two floats each, so 34 floats.
    EXPECT_EQ(fft->workBufferBytes(), 34 * sizeof(float));
}

class RealFFTOrder : public testing::TestWithParam<unsigned> {};

TEST_P(RealFFTOrder, InverseOfForwardGivesTheInputBack) {
    const unsigned order = GetParam();
    auto fft = RealFFT::create(order);
    ASSERT_NE(fft, nullptr);
    const std::size_t n = fft->size();
    const std::vector<float> input = randomSignal(n, order);
    // The fill value shows that the forward transform really writes the entries checked below, the
    // zero imaginary part of bin 0 among them.
    std::vector<float> spectrum(n + 2, -99.0f);
    std::vector<float> output(n);
    auto work = workFor(*fft);

    fft->forward(input.data(), spectrum.data(), work.data());
    EXPECT_EQ(spectrum[1], 0.0f);
    EXPECT_NEAR(spectrum[n + 1], 0.0f, 1e-3f);
    const std::vector<float> spectrumBefore = spectrum;
    fft->inverse(spectrum.data(), output.data(), work.data());

    EXPECT_EQ(spectrum, spectrumBefore) << "the inverse must leave its spectrum alone";
    // Rounding grows with log2(N); the bound holds well for every order here.
    const float tolerance = 1e-7f * static_cast<float>(order + 4);
    // At order 10 the bound is 1.4e-6 and at order 20 it is 2.4e-6, for samples of up to 1.
    float worst = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(output[i] - input[i]));
    EXPECT_LT(worst, tolerance);
}

// The end of Range is left out, so the orders are 1 to 20.
INSTANTIATE_TEST_SUITE_P(Orders1To20, RealFFTOrder, testing::Range(1u, 21u));

TEST(RealFFT, SpectrumIsTheUnscaledHalfSpectrumInterleaved) {
    constexpr unsigned kOrder = 6;
    constexpr std::size_t n = 64;
    constexpr std::size_t bin = 5;
    auto fft = RealFFT::create(kOrder);
    auto work = workFor(*fft);
    std::vector<float> input(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * std::numbers::pi * bin * i / n;
        // A cosine and a sine at bin 5, a constant, and a term that changes sign with each sample,
        // which is the highest frequency, bin n / 2.
        input[i] =
            static_cast<float>(3.0 * std::cos(phase) + 2.0 * std::sin(phase) + 0.5 + ((i % 2) ? -1.0 : 1.0));
    }
    std::vector<float> spectrum(n + 2);
    fft->forward(input.data(), spectrum.data(), work.data());

    // Without scaling the constant 0.5 gives 0.5 * 64 = 32 and the alternating term 64. The cosine
    // of amplitude 3 gives 3 * 64 / 2 = 96 in the real part, the sine of amplitude 2 gives -64 in
    // the imaginary one. The other bins are 0 because each wave fits the 64 samples a whole number
    // of times.
    for (std::size_t k = 0; k <= n / 2; ++k) {
        float re = 0.0f, im = 0.0f;
        if (k == 0)
            re = 0.5f * n;
        if (k == bin) {
            re = 3.0f * n / 2;
            im = -2.0f * n / 2;
        }
        if (k == n / 2)
            re = n;
        EXPECT_NEAR(spectrum[2 * k], re, 1e-3f) << "bin " << k;
        EXPECT_NEAR(spectrum[2 * k + 1], im, 1e-3f) << "bin " << k;
    }
}

TEST(RealFFT, InverseIsScaledByOneOverN) {
    auto fft = RealFFT::create(4);
    auto work = workFor(*fft);
    std::vector<float> spectrum(18, 0.0f);
    // Bin 0 alone makes a constant: 16 / 16 samples = 1.
    spectrum[0] = 16.0f;
    std::vector<float> output(16);
    fft->inverse(spectrum.data(), output.data(), work.data());
    for (float sample : output)
        EXPECT_FLOAT_EQ(sample, 1.0f);
}

// Arrays on a 64-byte boundary run the vector plans, arrays one float off
// it the unaligned ones; both are the same transform.
TEST(RealFFT, AlignedAndUnalignedArraysGiveTheSameTransform) {
    for (const unsigned order : {3u, 10u, 16u}) {
        SCOPED_TRACE(order);
        auto fft = RealFFT::create(order);
        ASSERT_NE(fft, nullptr);
        const std::size_t n = fft->size();
        const std::vector<float> input = randomSignal(n, order);
        // Room for every array twice, each starting on a boundary or one float past it.
        const std::size_t stride = (n + 2 + 16) / 16 * 16 + 16;
        // stride is a multiple of 16 floats, or 64 bytes, so each array starts on a boundary when
        // offset is 0. For n = 8 it is 26 / 16 * 16 + 16 = 32, which holds the 10 floats of a
        // spectrum and the offset. Time, spectrum and output lie two strides apart.
        const Platform::AlignedBytes storage = Platform::makeAlignedBytes(6 * stride * sizeof(float));
        float* base = reinterpret_cast<float*>(storage.get());
        auto work = Platform::makeAlignedBytes(fft->workBufferBytes());

        std::vector<float> spectra[2];
        std::vector<float> outputs[2];
        // The offset is also the index under which the results are kept.
        for (const std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
            float* time = base + offset;
            float* spectrum = base + 2 * stride + offset;
            float* output = base + 4 * stride + offset;
            std::copy(input.begin(), input.end(), time);
            fft->forward(time, spectrum, work.get());
            spectra[offset].assign(spectrum, spectrum + n + 2);
            fft->inverse(spectrum, output, work.get());
            outputs[offset].assign(output, output + n);
        }
        // Spectrum values are unscaled and grow with n, hence this bound does too; the outputs are
        // scaled back and get a fixed one.
        const float tolerance = 1e-6f * static_cast<float>(n);
        for (std::size_t i = 0; i < n + 2; ++i)
            ASSERT_NEAR(spectra[0][i], spectra[1][i], tolerance) << i;
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(outputs[0][i], input[i], 1e-5f) << i;
            ASSERT_NEAR(outputs[1][i], input[i], 1e-5f) << i;
        }
    }
}

TEST(RealFFT, UnscaledInverseIsNTimesTheInverse) {
    auto fft = RealFFT::create(9);
    const std::size_t n = fft->size();
    auto work = workFor(*fft);
    const std::vector<float> input = randomSignal(n, 9);
    std::vector<float> spectrum(n + 2);
    fft->forward(input.data(), spectrum.data(), work.data());
    std::vector<float> output(n);
    fft->inverseUnscaled(spectrum.data(), output.data());
    // With n = 512 the values reach 512, hence a wider bound than for the scaled inverse.
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_NEAR(output[i], input[i] * static_cast<float>(n), 1e-3f) << i;
}

TEST(RealFFT, InPlaceCallsMatchOutOfPlaceOnes) {
    auto fft = RealFFT::create(8);
    const std::size_t n = fft->size();
    auto work = workFor(*fft);
    const std::vector<float> input = randomSignal(n, 42);

    std::vector<float> expected(n + 2);
    fft->forward(input.data(), expected.data(), work.data());

    // The one buffer has to hold the larger side, 258 floats of spectrum for 256 samples.
    std::vector<float> buffer(n + 2, 0.0f);
    std::copy(input.begin(), input.end(), buffer.begin());
    fft->forward(buffer.data(), buffer.data(), work.data());
    for (std::size_t i = 0; i < n + 2; ++i)
        ASSERT_FLOAT_EQ(buffer[i], expected[i]) << i;

    fft->inverse(buffer.data(), buffer.data(), work.data());
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_NEAR(buffer[i], input[i], 1e-5f) << i;
}

TEST(RealFFT, ForwardLeavesItsInputAlone) {
    auto fft = RealFFT::create(7);
    auto work = workFor(*fft);
    const std::vector<float> input = randomSignal(fft->size(), 7);
    std::vector<float> copy = input;
    std::vector<float> spectrum(fft->size() + 2);
    fft->forward(copy.data(), spectrum.data(), work.data());
    EXPECT_EQ(copy, input);
}

TEST(RealFFT, OneTransformServesManyThreadsWithTheirOwnWorkBuffers) {
    auto fft = RealFFT::create(10);
    const std::size_t n = fft->size();
    const std::vector<float> input = randomSignal(n, 3);
    std::vector<float> expected(n + 2);
    auto work = workFor(*fft);
    fft->forward(input.data(), expected.data(), work.data());

    std::vector<std::vector<float>> results(4, std::vector<float>(n + 2));
    std::vector<std::thread> threads;
    // t is captured by value, as the loop changes it while the threads run; each thread writes its
    // own row of results.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            auto ownWork = workFor(*fft);
            for (int repeat = 0; repeat < 20; ++repeat)
                fft->forward(input.data(), results[t].data(), ownWork.data());
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

TEST(RealFFT, ManyTransformsCanBeMadeAndDestroyedAtOnce) {
    std::vector<std::thread> threads;
    // int, not bool: vector<bool> packs flags into shared bytes, and the threads write their
    // entries at the same time.
    std::vector<int> ok(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            bool all = true;
            for (unsigned order = 1; order <= 12; ++order)
                all = all && RealFFT::create(order) != nullptr;
            ok[t] = all ? 1 : 0;
        });
    for (auto& thread : threads)
        thread.join();
    for (int result : ok)
        EXPECT_EQ(result, 1);
}

} // namespace
