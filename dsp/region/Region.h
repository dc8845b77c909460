#pragma once

#include "dsp/region/PolyRegion.h"

#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Util {
class DataStream;
}

namespace DSP {

// A selection in the time-frequency plane: polygons (with holes) whose
// vertices are (sample position, frequency in hertz), their bounds and an
// edge-fade time. Offline region processing asks it for its sample and
// frequency ranges, its shape, the resolution it needs and the frames to
// render, and splits it into pieces that are processed one after the other.
//
// A range is empty when its minimum is greater than its maximum; empty bounds
// are (1, 0). Holes never widen the bounds.
//
// Regions are shared through shared pointers and not changed while they are
// processed; nothing here locks, so one thread changes a region at a time.
class Region : noncopyable {
public:
    using Point = PolyRegion::Vertex;
    using EdgeLoop = PolyRegion::EdgeLoop;
    using Polygon = PolyRegion::Polygon;
    using Range = std::pair<double, double>;
    using SampleRange = std::pair<std::uint64_t, std::uint64_t>;
    using FrequencyRange = std::pair<float, float>;

    struct Bounds {
        SampleRange samples;
        FrequencyRange frequencies;
    };

    // The first item of the binary form.
    static constexpr std::uint32_t kStreamTag = 0x00A7EA00;
    static constexpr std::uint8_t kStreamVersion = 0;

    // The polygon data with the bounds computed; the fade time is 0.
    explicit Region(PolyRegion shape = {});

    static std::shared_ptr<Region> build(std::vector<Polygon> polygons, std::vector<EdgeLoop> loops);

    // Reads the binary form that write makes. A stream that ends early, a
    // wrong tag or version, a count larger than the rest of the stream can
    // hold or a loop index outside the loop list throws
    // Util::Exception::DataStreamIO; nothing is allocated beyond what the
    // stream holds.
    static std::shared_ptr<Region> read(Util::DataStream& stream);

    // Groups the polygons whose time extents lie within maxGap frames of the
    // group's furthest end so far, in order of their first frame, and makes one
    // region of each group with the source's fade time.
    static std::vector<std::shared_ptr<Region>> splitByTime(const Region& region, double maxGap);

    // The sample range and the frequency range together.
    virtual Bounds bounds() const;
    virtual ~Region();
    // (first, last) sample positions; (1, 0) when empty or wholly before
    // sample 0.
    virtual SampleRange sampleRange() const;
    virtual FrequencyRange frequencyRange() const;
    // last - first + 1 of sampleRange(), 0 when empty.
    virtual std::uint64_t sampleCount() const;
    virtual bool isFullBandRectangle(double sampleRate) const;
    virtual bool isFullBand(double sampleRate) const;
    virtual float fadeMs() const;
    virtual void setFadeMs(float fadeMs);
    // Moves every vertex by dt frames and df hertz; non-empty bounds move
    // with them, empty ones stay empty.
    virtual void offset(std::int64_t dt, float df);
    virtual bool hasPolygons() const;
    // One polygon, one loop, and that polygon a rectangle.
    virtual bool isRectangle() const;
    // The fade time, polygons and every coordinate; not the bounds.
    virtual bool equals(const Region& other) const;
    virtual std::shared_ptr<Region> clone() const;
    // False when the stream fails part-way (what was written stays there).
    virtual bool write(Util::DataStream& stream) const;
    // The region in text on the standard output, coordinates in hexadecimal
    // floating notation.
    virtual void dump() const;

    // The analysis length in seconds the region's shapes ask for, in
    // [0.001, 2]: short for narrow time spans, long for narrow frequency spans.
    float resolution(double sampleRate) const;
    // The sample range widened by what the edge fades and the spectral
    // smoothing reach, cut to the source: (first, last) frames, last below
    // first when nothing is left.
    SampleRange fadedFrameRange(double sampleRate, std::uint64_t sourceLength) const;

    const PolyRegion& polyRegion() const noexcept { return m_shape; }
    const std::vector<Polygon>& polygons() const noexcept { return m_shape.polygons; }
    const std::vector<EdgeLoop>& loops() const noexcept { return m_shape.loops; }
    const Range& timeBounds() const noexcept { return m_timeBounds; }
    const Range& frequencyBounds() const noexcept { return m_frequencyBounds; }

private:
    void computeBounds();

    PolyRegion m_shape;
    Range m_timeBounds{1.0, 0.0};
    Range m_frequencyBounds{1.0, 0.0};
    float m_fadeMs = 0.0f;
};

} // namespace DSP
