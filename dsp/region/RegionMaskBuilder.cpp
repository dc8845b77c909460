/*
 * Turns a region's outline into one gain per frequency bin for each spectrum frame. The
 * constructor sets up the scanner and one smoother per bin; Build then places four time slices,
 * has the scanner fill in their frequency intervals, converts these to bin coverage and averages
 * the smoothed values. The smoothers keep their state between calls, so Build has to run once per
 * frame, in order.
 */
#include "dsp/region/RegionMaskBuilder.h"

#include <algorithm>
#include <cmath>

namespace DSP {

RegionMaskBuilder::RegionMaskBuilder(const PolyRegion& region, int fftSize, double sampleRate, int hop,
                                     unsigned smoothingSteps)
    : m_region(region)
    , m_bins(std::max(fftSize, 0) / 2 + 1)
    , m_binWidth(fftSize > 0 ? sampleRate / fftSize : 0.0)
    , m_nyquist(sampleRate * 0.5)
    , m_step(double(hop) / kStepsPerHop)
    , m_lead(double(smoothingSteps) * m_step)
    , m_slices(kStepsPerHop)
    , m_coverage(std::size_t(kStepsPerHop) * std::size_t(m_bins)) {
    RegionScanner::Build(m_scanner, region);
    m_smoothers.Setup(std::size_t(m_bins), smoothingSteps, 0.0f);
}

void RegionMaskBuilder::Build(double centreTime, float* mask) {
    for (int k = 0; k < kStepsPerHop; ++k) {
        RegionSlice& slice = m_slices[std::size_t(k)];
        // The four slices sit at -1.5, -0.5, 0.5 and 1.5 steps around the centre, so their mean
        // falls on the centre itself; m_lead cancels the smoothers' lag.
        slice.time = centreTime + m_lead + (k - (kStepsPerHop - 1) * 0.5) * m_step;
        slice.intervals.clear();
    }
    RegionScanner::Scan(m_region, m_slices, m_scanner);
    for (int k = 0; k < kStepsPerHop; ++k) {
        Coverage(m_slices[std::size_t(k)], m_coverage.data() + std::size_t(k) * std::size_t(m_bins));
    }
    for (int bin = 0; bin < m_bins; ++bin) {
        auto& smoother = m_smoothers[std::size_t(bin)];
        float sum = 0.0f;
        for (int k = 0; k < kStepsPerHop; ++k) {
            sum += smoother.Feed(m_coverage[std::size_t(k) * std::size_t(m_bins) + std::size_t(bin)]);
        }
        mask[bin] = sum / kStepsPerHop;
    }
}

void RegionMaskBuilder::Coverage(const RegionSlice& slice, float* coverage) const noexcept {
    std::fill(coverage, coverage + m_bins, 0.0f);
    if (!(m_binWidth > 0.0)) {
        return;
    }
    const double last = double(m_bins - 1);
    // With bins 10 Hz wide, an interval of 12 to 27 Hz touches bins 1 to 3: bin 1 (5 to 15) gets
    // 0.3, bin 2 gets 1 and bin 3 (25 to 35) gets 0.2.
    for (const auto& [low, high] : slice.intervals) {
        const double lo = std::max(low, 0.0);
        const double hi = std::min(high, m_nyquist);
        if (!(hi > lo)) {
            continue;
        }
        // Bin k spans k +- half a bin width, cut to 0 .. nyquist at the ends.
        const int first = int(std::clamp(std::floor(lo / m_binWidth + 0.5), 0.0, last));
        const int end = int(std::clamp(std::floor(hi / m_binWidth + 0.5), 0.0, last));
        for (int k = first; k <= end; ++k) {
            const double binLow = std::max(0.0, (k - 0.5) * m_binWidth);
            const double binHigh = std::min(m_nyquist, (k + 0.5) * m_binWidth);
            const double covered = std::min(hi, binHigh) - std::max(lo, binLow);
            if (covered > 0.0 && binHigh > binLow) {
                // Several intervals can share a bin, so their fractions add up, capped at 1.
                coverage[k] = std::min(1.0f, coverage[k] + float(covered / (binHigh - binLow)));
            }
        }
    }
}

} // namespace DSP
