#pragma once

#include "dsp/region/Region.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// Outlines and regions the region tests build.
namespace DSPTest {

// A coordinate that is no number, for outlines a region must cope with.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An axis-parallel outline from (t0, f0) along the time axis first.
inline DSP::Region::EdgeLoop rectangle(double t0, double t1, double f0, double f1) {
    return {{t0, f0}, {t1, f0}, {t1, f1}, {t0, f1}, {t0, f0}};
}

// One polygon per loop, no holes.
inline std::shared_ptr<DSP::Region> regionOf(std::vector<DSP::Region::EdgeLoop> loops, float fadeMs = 0.0f) {
    std::vector<DSP::Region::Polygon> polygons;
    for (std::uint32_t i = 0; i < loops.size(); ++i) {
        polygons.push_back({i, {}});
    }
    auto region = DSP::Region::build(std::move(polygons), std::move(loops));
    region->setFadeMs(fadeMs);
    return region;
}

} // namespace DSPTest
