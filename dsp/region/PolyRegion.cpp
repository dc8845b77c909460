#include "dsp/region/PolyRegion.h"

#include <algorithm>

namespace DSP {

namespace {

// Outlines drawn by hand or moved in floating point are off by a little;
// this much is still taken for one axis-parallel edge.
constexpr double kAxisTolerance = 0.00001;

bool near(double a, double b) noexcept {
    return std::min(a, b) + kAxisTolerance >= std::max(a, b);
}

} // namespace

bool PolyRegion::IsRectangle(std::size_t polygonIndex) const noexcept {
    if (polygonIndex >= polygons.size()) {
        return false;
    }
    const Polygon& polygon = polygons[polygonIndex];
    if (!polygon.holeLoops.empty()) {
        return false;
    }
    const EdgeLoop* outline = Loop(polygon.outerLoop);
    if (!outline || outline->size() != 5) {
        return false;
    }
    const EdgeLoop& v = *outline;
    if (v[4].time != v[0].time || v[4].frequency != v[0].frequency) {
        return false;
    }
    const Vertex& a = v[0];
    const Vertex& b = v[1];
    const Vertex& c = v[2];
    const Vertex& d = v[3];
    // First edge along the time axis (constant frequency), then the others in turn.
    if (near(b.time, c.time) && near(a.frequency, b.frequency) && near(a.time, d.time) &&
        near(c.frequency, d.frequency)) {
        return true;
    }
    // First edge along the frequency axis (constant time).
    return near(a.time, b.time) && near(b.frequency, c.frequency) && near(c.time, d.time) &&
           near(a.frequency, d.frequency);
}

} // namespace DSP
