/*
 * Checks the taps DSP::Fir designs from half-spectrum magnitudes and optional phases against
 * transforms computed directly in double. The helpers work in both directions: inverseDft predicts
 * the taps a spectrum should give, and dftBin takes finished taps back to one bin of their
 * spectrum. Later tests cover which sizes and lengths Design accepts, and whether a Fir served by
 * host pools gives the same taps as one without them. A size has to be prepared, by the
 * constructor or PrepareSize, before Design writes anything for it.
 */
#include "dsp/filters/Fir.h"

#include "FakeProcessingPools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// The inverse real DFT of a half spectrum (bins 0 .. n/2), in double.
std::vector<double> inverseDft(const std::vector<float>& magnitudes, const std::vector<float>& phases,
                               int n) {
    std::vector<double> time(static_cast<std::size_t>(n), 0.0);
    for (int t = 0; t < n; ++t) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) {
            // Bins above n/2 mirror those below with the phase negated, as in the spectrum of a
            // real signal: for n = 32, k = 20 reads bin 12 with its phase reversed. The imaginary
            // parts of such a pair cancel, so summing cosines is enough.
            const int bin = k <= n / 2 ? k : n - k;
            const double magnitude = magnitudes[static_cast<std::size_t>(bin)];
            double phase = phases.empty() ? 0.0 : phases[static_cast<std::size_t>(bin)];
            if (k > n / 2)
                phase = -phase;
            sum += magnitude * std::cos(2.0 * std::numbers::pi * k * t / n + phase);
        }
        time[static_cast<std::size_t>(t)] = sum / n;
    }
    return time;
}

// Evaluates one bin of the forward DFT by direct sum, unnormalised, with the number of taps as the
// transform length. Its bins line up with the design points only when there are as many taps as
// transform points.
std::complex<double> dftBin(const std::vector<float>& taps, int k) {
    std::complex<double> sum = 0.0;
    const int n = static_cast<int>(taps.size());
    for (int t = 0; t < n; ++t)
        sum +=
            double(taps[static_cast<std::size_t>(t)]) * std::polar(1.0, -2.0 * std::numbers::pi * k * t / n);
    return sum;
}

// A raised cosine over bins 0 to n/2, falling from 1 to 0: for n = 64, bin 16 holds 0.5.
std::vector<float> smoothMagnitudes(int n) {
    std::vector<float> magnitudes(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        magnitudes[static_cast<std::size_t>(k)] =
            0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * k / (n / 2));
    return magnitudes;
}

TEST(Fir, FlatResponseGivesACentredUnitImpulse) {
    DSP::Fir fir({64});
    const std::vector<float> ones(33, 1.0f);
    // The fill of -1 exposes a tap left unwritten, since the expected values are 0 and 1. The
    // window cannot disturb them: it is 1 at the centre, tap 7, and scales zeros elsewhere.
    std::vector<float> taps(15, -1.0f);
    fir.Design(ones.data(), 64, 8.0f, taps.data(), nullptr, 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(taps[static_cast<std::size_t>(i)], i == 7 ? 1.0f : 0.0f, 1e-6) << i;
}

TEST(Fir, EvenLengthMatchesTheTargetAtTheDesignPoints) {
    // Unwindowed (beta 0) and as long as the transform, the filter is the
    // circular shift of the inverse transform by N/2: its DFT is the target,
    // times (-1)^k for the shift.
    const int n = 64;
    DSP::Fir fir({n});
    const std::vector<float> magnitudes = smoothMagnitudes(n);
    // Bins 0 and n/2 keep phase 0, because in the spectrum of a real signal these two bins are
    // real.
    std::vector<float> phases(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 1; k < n / 2; ++k)
        phases[static_cast<std::size_t>(k)] = 0.3f * static_cast<float>(k) - 1.0f;
    for (const bool withPhases : {false, true}) {
        std::vector<float> taps(static_cast<std::size_t>(n));
        fir.Design(magnitudes.data(), n, 0.0f, taps.data(), withPhases ? phases.data() : nullptr, n);
        for (int k = 0; k <= n / 2; ++k) {
            const double phase = withPhases ? phases[static_cast<std::size_t>(k)] : 0.0;
            const std::complex<double> expected =
                std::polar(double(magnitudes[static_cast<std::size_t>(k)]), phase) * (k % 2 ? -1.0 : 1.0);
            const std::complex<double> actual = dftBin(taps, k);
            EXPECT_NEAR(actual.real(), expected.real(), 1e-5) << "bin " << k;
            EXPECT_NEAR(actual.imag(), expected.imag(), 1e-5) << "bin " << k;
        }
    }
}

TEST(Fir, EvenLengthIsTheCircularShiftWithoutAveraging) {
    const int n = 32;
    DSP::Fir fir({n});
    const std::vector<float> magnitudes = smoothMagnitudes(n);
    const std::vector<float> phases = [&] {
        std::vector<float> p(static_cast<std::size_t>(n / 2 + 1));
        for (int k = 1; k < n / 2; ++k)
            p[static_cast<std::size_t>(k)] = 0.2f * static_cast<float>(k);
        return p;
    }();
    const std::vector<double> time = inverseDft(magnitudes, phases, n);
    std::vector<float> taps(10);
    fir.Design(magnitudes.data(), n, 0.0f, taps.data(), phases.data(), 10);
    // Ten taps take five samples from each side of time zero: taps 0 to 4 are time[27] to
    // time[31], taps 5 to 9 are time[0] to time[4]. The phases make the response asymmetric, so
    // averaging mirrored samples would show.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(taps[static_cast<std::size_t>(i)], time[static_cast<std::size_t>(n - 5 + i)], 1e-6);
        EXPECT_NEAR(taps[static_cast<std::size_t>(5 + i)], time[static_cast<std::size_t>(i)], 1e-6);
    }
}

TEST(Fir, LengthZeroGivesTheSymmetricFilterOfNMinusOneTapsAndAZero) {
    const int n = 32;
    // Constructed for 16 but used at 32: the constructor also prepares twice the size it is given,
    // which the pool test sees as orders 8 and 9 for 256.
    DSP::Fir fir({16});
    const std::vector<float> magnitudes = smoothMagnitudes(n);
    const std::vector<double> time = inverseDft(magnitudes, {}, n);
    std::vector<float> taps(static_cast<std::size_t>(n), -1.0f);
    fir.Design(magnitudes.data(), n, 0.0f, taps.data(), nullptr, 0);
    // For n = 32 the centre is tap 15, so taps 0 to 30 form the symmetric filter and tap 31 is the
    // added zero.
    const int centre = (n - 1) / 2;
    EXPECT_NEAR(taps[static_cast<std::size_t>(centre)], time[0], 1e-6);
    for (int j = 1; j <= centre; ++j) {
        EXPECT_EQ(taps[static_cast<std::size_t>(centre - j)], taps[static_cast<std::size_t>(centre + j)]);
        EXPECT_NEAR(taps[static_cast<std::size_t>(centre + j)], time[static_cast<std::size_t>(j)], 1e-6);
    }
    EXPECT_EQ(taps[static_cast<std::size_t>(n - 1)], 0.0f);

    // With a window the taps are tapered towards the ends, the centre kept.
    std::vector<float> windowed(static_cast<std::size_t>(n));
    fir.Design(magnitudes.data(), n, 6.0f, windowed.data(), nullptr, 0);
    EXPECT_NEAR(windowed[static_cast<std::size_t>(centre)], taps[static_cast<std::size_t>(centre)], 1e-6);
    EXPECT_LT(std::abs(windowed[1]), std::abs(taps[1]) + 1e-9);
    EXPECT_EQ(windowed[static_cast<std::size_t>(n - 1)], 0.0f);
}

TEST(Fir, SizesThatWereNotPreparedWriteNothing) {
    DSP::Fir fir({1024});
    // A size between powers of two would run a larger transform over a
    // scratch of its own size; it is never prepared.
    fir.PrepareSize(1000);
    // The half spectrum of the largest request, 4096, has 2049 bins, so the input is long enough
    // even for sizes that should be refused.
    const std::vector<float> ones(2049, 1.0f);
    struct Request {
        unsigned size;
        unsigned length;
        bool written;
    };
    for (const Request request : {Request{1024, 0, true}, Request{2048, 0, true}, Request{512, 0, false},
                                  Request{1000, 0, false}, Request{4096, 0, false},
                                  // Longer than the transform: there are not that many taps to take.
                                  Request{1024, 1025, false}, Request{1024, 1024, true}}) {
        std::vector<float> taps(2048, 7.0f);
        fir.Design(ones.data(), request.size, 5.0f, taps.data(), nullptr, request.length);
        const bool untouched = std::all_of(taps.begin(), taps.end(), [](float tap) { return tap == 7.0f; });
        EXPECT_EQ(!untouched, request.written) << request.size << " " << request.length;
    }
}

TEST(Fir, HostPoolsServeTransformsAndScratch) {
    FakeMemoryPool memory;
    FakeFFTPool fft;
    DSP::Fir hosted({256}, &memory, &fft);
    EXPECT_EQ(fft.prepared, (std::set<unsigned>{8, 9}));
    ASSERT_FALSE(memory.reservations.empty());
    EXPECT_EQ(memory.reservations.back(), 32u * 512u + 99u);

    DSP::Fir own({256});
    const std::vector<float> magnitudes = smoothMagnitudes(256);
    std::vector<float> hostedTaps(256);
    std::vector<float> ownTaps(256);
    hosted.Design(magnitudes.data(), 256, 7.0f, hostedTaps.data(), nullptr, 0);
    own.Design(magnitudes.data(), 256, 7.0f, ownTaps.data(), nullptr, 0);
    // Exact equality: where the transform and scratch come from must not change the taps. The
    // counts below show that Design took two blocks from the pool and returned both, the last one
    // first.
    EXPECT_EQ(hostedTaps, ownTaps);
    EXPECT_EQ(memory.allocations, 2);
    EXPECT_EQ(memory.misorderedFrees, 0);
    EXPECT_EQ(memory.GetMemoryInUse(), 0u);
}

} // namespace
