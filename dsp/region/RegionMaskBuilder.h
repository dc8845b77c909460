#pragma once

#include "dsp/region/PolyRegion.h"
#include "dsp/region/RegionScanner.h"
#include "dsp/region/RegionSlice.h"
#include "dsp/region/RunningHanns.h"

#include <memory>
#include <vector>

namespace DSP {

// The spectral mask of offline region processing: for each spectrum frame,
// how much of every frequency bin lies inside the region, smoothed over time
// so the processed audio fades in and out of the region's outline instead of
// switching.
//
// Each frame asks the region at four times a quarter hop apart (bins wholly
// inside count 1, edge bins the fraction they cover) and feeds the four
// values of every bin through that bin's Hann smoother of half-length
// smoothingSteps quarter hops. The smoother lags by that many steps, so the
// region is asked that far ahead of the frame's centre; the frame's mask is
// the mean of its four smoothed values, centred on the frame.
//
// The region is observed and must outlive the builder. Construction
// allocates; Build does not once the scan's interval lists have grown. One
// thread at a time, offline.
class RegionMaskBuilder {
public:
    RegionMaskBuilder(const PolyRegion& region, int fftSize, double sampleRate, int hop,
                      unsigned smoothingSteps);

    // fftSize / 2 + 1.
    int bins() const noexcept { return m_bins; }

    // The mask (bins() values) of the frame whose analysis window is centred
    // at centreTime (source frames). Frames come in rising order.
    void Build(double centreTime, float* mask);

    // The fraction of every bin (bins() values) covered by the slice's intervals.
    void Coverage(const RegionSlice& slice, float* coverage) const noexcept;

private:
    static constexpr int kStepsPerHop = 4;

    const PolyRegion& m_region;
    int m_bins;
    double m_binWidth;
    double m_nyquist;
    double m_step;
    double m_lead;
    std::unique_ptr<RegionScanner> m_scanner;
    std::vector<RegionSlice> m_slices;
    std::vector<float> m_coverage;
    RunningHanns<float> m_smoothers;
};

} // namespace DSP
