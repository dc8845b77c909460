/*
 * Holds a time-frequency shape with a fade length, and answers which frames and frequencies it
 * covers, how finely it should be analysed and which frames its processing touches. Bounds are
 * computed from the polygon outlines on construction and shifted along with the loops by offset,
 * so the range queries never walk the vertices. Coordinates stay in double precision until a query
 * rounds them inward to whole frames. Empty ranges are marked throughout by a first value above
 * the second. The stream form lists loops before polygons, so reading can check each loop index at
 * once.
 */
#include "dsp/region/Region.h"

#include "kvbase/util/DataStream.h"
#include "kvbase/util/DataStreamIO.h"
#include "kvbase/util/String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace DSP {

namespace {

using Range = Region::Range;

// Any range with first above second counts as empty, so callers must test for that before using
// the ends as numbers.
constexpr Range kEmptyRange{1.0, 0.0};
constexpr Region::SampleRange kEmptySamples{1, 0};
// 2^64 is exact as a double, while the largest 64-bit integer is not and would round up to it. The
// limit test in toFrame therefore compares with >= against this value.
constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr std::uint64_t kMaxFrame = std::numeric_limits<std::uint64_t>::max();
// The resolution's factor is the single-precision 0.05 in both of its uses.
constexpr double kResolutionFactor = double(0.05f);
constexpr float kMinResolution = 0.001f;
constexpr float kMaxResolution = 2.0f;
// The largest analysis size worth doubling to; far beyond any resolution.
constexpr std::uint64_t kLargestAnalysisSize = std::uint64_t{1} << 30;

bool isEmpty(const Range& range) noexcept {
    return range.first > range.second;
}

// A NaN must not get in: as the first value it would make both ends NaN, and std::min and std::max
// would then keep it whatever followed. A loop of nothing but NaN stays empty.
void include(Range& range, double value) noexcept {
    if (std::isnan(value)) {
        return;
    }
    if (isEmpty(range)) {
        range = {value, value};
        return;
    }
    range.first = std::min(range.first, value);
    range.second = std::max(range.second, value);
}

// The empty marker must not reach the min and max below: uniting {100, 200} with {1, 0} would give
// {1, 200}.
void unite(Range& range, const Range& other) noexcept {
    if (isEmpty(other)) {
        return;
    }
    if (isEmpty(range)) {
        range = other;
        return;
    }
    range.first = std::min(range.first, other.first);
    range.second = std::max(range.second, other.second);
}

Range timeExtent(const Region::EdgeLoop* loop) noexcept {
    Range range = kEmptyRange;
    if (loop) {
        for (const Region::Point& p : *loop) {
            include(range, p.time);
        }
    }
    return range;
}

Range frequencyExtent(const Region::EdgeLoop* loop) noexcept {
    Range range = kEmptyRange;
    if (loop) {
        for (const Region::Point& p : *loop) {
            include(range, p.frequency);
        }
    }
    return range;
}

double span(const Range& range) noexcept {
    return isEmpty(range) ? 0.0 : range.second - range.first;
}

// A whole, non-negative frame number held as unsigned 64 bits; beyond the
// type's range it saturates instead of being undefined.
std::uint64_t toFrame(double whole) noexcept {
    // Written as a negated comparison so that NaN also lands here and becomes frame 0.
    if (!(whole > 0.0)) {
        return 0;
    }
    if (whole >= kTwoTo64) {
        return kMaxFrame;
    }
    return static_cast<std::uint64_t>(whole);
}

// The test is made before adding, since the unsigned sum itself would wrap to a small number.
std::uint64_t addSaturating(std::uint64_t a, std::uint64_t b) noexcept {
    return a > kMaxFrame - b ? kMaxFrame : a + b;
}

bool sameCoordinate(double a, double b) noexcept {
    // A region holding a NaN still equals its own copy.
    return a == b || (std::isnan(a) && std::isnan(b));
}

[[noreturn]] void refuse(String message) {
    ::Exception::raise(Util::Exception::DataStreamIO(std::move(message)));
}

// A count read from the stream must leave room for its items in what is left,
// so a damaged count cannot make the reader allocate more than the stream holds.
void checkCount(Util::DataStream& stream, std::uint32_t count, unsigned bytesPerItem, const char* what) {
    const std::uint64_t remaining = stream.remaining();
    // The division rounds down, so a partial item does not count: with 40 bytes left and 16 per
    // vertex, 2 vertices pass and 3 are refused.
    if (std::uint64_t{count} > remaining / bytesPerItem) {
        refuse(String("Region %1 count %2 does not fit in the %3 bytes left")
                   .arg(what)
                   .arg(count)
                   .arg(static_cast<unsigned long long>(remaining)));
    }
}

std::uint32_t readLoopIndex(Util::DataStream& stream, std::uint32_t loopCount, std::uint32_t polygon) {
    const std::uint32_t index = stream.extractULong();
    if (index >= loopCount) {
        refuse(String("Region polygon %1 refers to loop %2 of %3").arg(polygon).arg(index).arg(loopCount));
    }
    return index;
}

} // namespace

Region::Region(PolyRegion shape)
    : m_shape(std::move(shape)) {
    computeBounds();
}

Region::~Region() = default;

std::shared_ptr<Region> Region::build(std::vector<Polygon> polygons, std::vector<EdgeLoop> loops) {
    PolyRegion shape;
    shape.polygons = std::move(polygons);
    shape.loops = std::move(loops);
    return std::make_shared<Region>(std::move(shape));
}

// Only outlines count, as holes merely cut away from them. An outline index outside the loop list
// gives an empty extent and leaves the bounds as they are.
void Region::computeBounds() {
    m_timeBounds = kEmptyRange;
    m_frequencyBounds = kEmptyRange;
    for (const Polygon& polygon : m_shape.polygons) {
        const EdgeLoop* outline = m_shape.Loop(polygon.outerLoop);
        unite(m_timeBounds, timeExtent(outline));
        unite(m_frequencyBounds, frequencyExtent(outline));
    }
}

std::shared_ptr<Region> Region::read(Util::DataStream& stream) {
    const std::uint32_t tag = stream.extractULong();
    if (tag != kStreamTag) {
        refuse(String("Not a region: tag 0x%1 instead of 0x00A7EA00").arg(tag, 16, 8u));
    }
    const unsigned char version = stream.extractUChar();
    if (version != kStreamVersion) {
        refuse(String("Region version %1 is not known").arg(static_cast<unsigned int>(version)));
    }
    const float fade = stream.extractFloat();

    PolyRegion shape;
    const std::uint32_t loopCount = stream.extractULong();
    // The item sizes passed are the least each item can occupy: 4 bytes for a loop's vertex count,
    // 16 for two doubles, 8 for a polygon's outline index and hole count, 4 for a hole index. A
    // stream that passes may still run short later.
    checkCount(stream, loopCount, 4, "loop");
    shape.loops.resize(loopCount);
    for (EdgeLoop& loop : shape.loops) {
        const std::uint32_t vertexCount = stream.extractULong();
        checkCount(stream, vertexCount, 16, "vertex");
        loop.resize(vertexCount);
        for (Point& point : loop) {
            point.time = stream.extractDouble();
            point.frequency = stream.extractDouble();
        }
    }
    const std::uint32_t polygonCount = stream.extractULong();
    checkCount(stream, polygonCount, 8, "polygon");
    shape.polygons.resize(polygonCount);
    for (std::uint32_t i = 0; i < polygonCount; ++i) {
        Polygon& polygon = shape.polygons[i];
        // Stricter than the in-memory form, which tolerates an index outside the loop list: here
        // such an index refuses the whole region.
        polygon.outerLoop = readLoopIndex(stream, loopCount, i);
        const std::uint32_t holeCount = stream.extractULong();
        checkCount(stream, holeCount, 4, "hole");
        polygon.holeLoops.resize(holeCount);
        for (std::uint32_t& hole : polygon.holeLoops) {
            hole = readLoopIndex(stream, loopCount, i);
        }
    }
    auto region = std::make_shared<Region>(std::move(shape));
    region->setFadeMs(fade);
    return region;
}

// Groups polygons whose frame ranges lie within maxGap of each other and makes one region per
// group, ordered by start. With maxGap 20, ranges 0-100, 20-50, 110-200 and 400-500 give two
// regions: 110 is within 100 + 20, but 400 is past 200 + 20. Every polygon ends up in exactly one
// result, and no polygons give an empty list.
std::vector<std::shared_ptr<Region>> Region::splitByTime(const Region& region, double maxGap) {
    struct Record {
        std::size_t polygon;
        double first;
        double last;
    };
    std::vector<Record> records;
    records.reserve(region.m_shape.polygons.size());
    for (std::size_t i = 0; i < region.m_shape.polygons.size(); ++i) {
        const Range extent = timeExtent(region.m_shape.Loop(region.m_shape.polygons[i].outerLoop));
        if (isEmpty(extent)) {
            // A polygon without usable vertices is sorted as if it started at frame 1, so it is
            // still carried into some group instead of being dropped.
            records.push_back({i, 1.0, 0.0});
        } else {
            records.push_back({i, std::ceil(extent.first), std::floor(extent.second)});
        }
    }
    // The grouping pass looks only at the latest group, which works only with ascending starts.
    // The stable sort keeps polygons with equal starts in their original order.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.first < b.first; });

    std::vector<std::vector<std::size_t>> groups;
    double groupEnd = 0.0;
    for (const Record& record : records) {
        // A long polygon keeps its group open past the shorter ones that start
        // inside it, so the comparison is with the furthest end so far.
        if (!groups.empty() && groupEnd + maxGap >= record.first) {
            groups.back().push_back(record.polygon);
            groupEnd = std::max(groupEnd, record.last);
        } else {
            groups.push_back({record.polygon});
            groupEnd = record.last;
        }
    }

    std::vector<std::shared_ptr<Region>> result;
    result.reserve(groups.size());
    const PolyRegion& source = region.m_shape;
    for (const auto& group : groups) {
        PolyRegion shape;
        // Copies a loop into the new shape and returns its new index, since the source's numbering
        // does not hold there. A loop shared by two polygons is copied for each, and an index
        // outside the source list becomes a valid index to an empty loop.
        const auto appendLoop = [&](std::uint32_t index) {
            const EdgeLoop* loop = source.Loop(index);
            shape.loops.push_back(loop ? *loop : EdgeLoop{});
            return static_cast<std::uint32_t>(shape.loops.size() - 1);
        };
        for (std::size_t index : group) {
            const Polygon& polygon = source.polygons[index];
            Polygon piece;
            piece.outerLoop = appendLoop(polygon.outerLoop);
            for (std::uint32_t hole : polygon.holeLoops) {
                piece.holeLoops.push_back(appendLoop(hole));
            }
            shape.polygons.push_back(std::move(piece));
        }
        auto made = std::make_shared<Region>(std::move(shape));
        made->setFadeMs(region.fadeMs());
        result.push_back(std::move(made));
    }
    return result;
}

Region::Bounds Region::bounds() const {
    return {sampleRange(), frequencyRange()};
}

// First and last frame, both included, that lie inside the time bounds: 10.3 to 12.8 gives 11 to
// 12. Bounds that fall between two frames, such as 10.2 to 10.8, give 11 to 10, which callers read
// as empty.
Region::SampleRange Region::sampleRange() const {
    if (isEmpty(m_timeBounds)) {
        return kEmptySamples;
    }
    const double last = std::floor(m_timeBounds.second);
    // Without this test a region wholly before frame 0 would have both ends clamped to 0 and seem
    // to cover that frame.
    if (last < 0.0) {
        return kEmptySamples;
    }
    return {toFrame(std::ceil(m_timeBounds.first)), toFrame(last)};
}

Region::FrequencyRange Region::frequencyRange() const {
    return {static_cast<float>(m_frequencyBounds.first), static_cast<float>(m_frequencyBounds.second)};
}

std::uint64_t Region::sampleCount() const {
    const SampleRange range = sampleRange();
    if (range.second < range.first) {
        return 0;
    }
    // Both ends are included, hence the 1; saturation keeps the full 64-bit range from counting as
    // 0.
    return addSaturating(range.second - range.first, 1);
}

// Asks only that a lone rectangle reaches 0 and Nyquist or goes beyond. At 48000 Hz a rectangle
// from -10 to 25000 Hz passes here but fails isFullBand, which wants exactly 0 to 24000. A NaN or
// negative rate accepts any lone rectangle.
bool Region::isFullBandRectangle(double sampleRate) const {
    if (!isRectangle()) {
        return false;
    }
    const double nyquist = sampleRate * 0.5;
    if (std::isnan(nyquist) || nyquist < 0.0) {
        return true;
    }
    const FrequencyRange range = frequencyRange();
    return range.first <= range.second && range.first <= 0.0f && double(range.second) >= nyquist;
}

// Tests each polygon on its own, so several full-height rectangles pass together. A region without
// polygons also gives true; callers that need content must ask hasPolygons.
bool Region::isFullBand(double sampleRate) const {
    const double nyquist = sampleRate * 0.5;
    const bool noNyquist = std::isnan(nyquist) || nyquist < 0.0;
    for (std::size_t i = 0; i < m_shape.polygons.size(); ++i) {
        if (!m_shape.IsRectangle(i)) {
            return false;
        }
        const Range extent = frequencyExtent(m_shape.Loop(m_shape.polygons[i].outerLoop));
        if (isEmpty(extent)) {
            if (!noNyquist) {
                return false;
            }
        } else if (!(extent.first == 0.0 && extent.second == nyquist)) {
            return false;
        }
    }
    return true;
}

float Region::fadeMs() const {
    return m_fadeMs;
}

void Region::setFadeMs(float fadeMs) {
    m_fadeMs = fadeMs;
}

// Holes and unreferenced loops move too. The bounds are shifted by the same amounts instead of
// being recomputed, so a change to how vertices move must be repeated for them.
void Region::offset(std::int64_t dt, float df) {
    const double x = static_cast<double>(dt);
    const double y = static_cast<double>(df);
    for (EdgeLoop& loop : m_shape.loops) {
        for (Point& p : loop) {
            p.time += x;
            p.frequency += y;
        }
    }
    // An empty marker must stay as it is: with a shift of 2^53, 1 + x rounds to x and the range
    // would no longer look empty.
    if (!isEmpty(m_timeBounds)) {
        m_timeBounds.first += x;
        m_timeBounds.second += x;
    }
    if (!isEmpty(m_frequencyBounds)) {
        m_frequencyBounds.first += y;
        m_frequencyBounds.second += y;
    }
}

bool Region::hasPolygons() const {
    return !m_shape.polygons.empty();
}

// The loop count matters as well: a second loop makes this false even if no polygon refers to it.
bool Region::isRectangle() const {
    return m_shape.polygons.size() == 1 && m_shape.loops.size() == 1 && m_shape.IsRectangle(0);
}

// Compares stored form, not covered area: the same outlines in another loop order, or starting at
// another vertex, are unequal.
bool Region::equals(const Region& other) const {
    if (m_fadeMs != other.m_fadeMs || m_shape.polygons != other.m_shape.polygons ||
        m_shape.loops.size() != other.m_shape.loops.size()) {
        return false;
    }
    for (std::size_t j = 0; j < m_shape.loops.size(); ++j) {
        const EdgeLoop& a = m_shape.loops[j];
        const EdgeLoop& b = other.m_shape.loops[j];
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (!sameCoordinate(a[k].time, b[k].time) || !sameCoordinate(a[k].frequency, b[k].frequency)) {
                return false;
            }
        }
    }
    return true;
}

std::shared_ptr<Region> Region::clone() const {
    auto copy = std::make_shared<Region>(m_shape);
    copy->m_timeBounds = m_timeBounds;
    copy->m_frequencyBounds = m_frequencyBounds;
    copy->m_fadeMs = m_fadeMs;
    return copy;
}

// The field order must match read exactly. Sizes are checked before the first insert, so an
// oversized region leaves the stream untouched, whereas a stream error returns false with the
// earlier fields already inserted.
bool Region::write(Util::DataStream& stream) const {
    constexpr std::size_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
    // Counts beyond 32 bits cannot be written; better nothing than a form that
    // reads back as something else.
    if (m_shape.loops.size() > kMaxCount || m_shape.polygons.size() > kMaxCount) {
        return false;
    }
    for (const EdgeLoop& loop : m_shape.loops) {
        if (loop.size() > kMaxCount) {
            return false;
        }
    }
    for (const Polygon& polygon : m_shape.polygons) {
        if (polygon.holeLoops.size() > kMaxCount) {
            return false;
        }
    }
    try {
        stream.insertULong(kStreamTag);
        stream.insert(static_cast<unsigned char>(kStreamVersion));
        stream.insert(m_fadeMs);
        stream.insertULong(static_cast<std::uint32_t>(m_shape.loops.size()));
        for (const EdgeLoop& loop : m_shape.loops) {
            stream.insertULong(static_cast<std::uint32_t>(loop.size()));
            for (const Point& p : loop) {
                stream.insert(p.time);
                stream.insert(p.frequency);
            }
        }
        stream.insertULong(static_cast<std::uint32_t>(m_shape.polygons.size()));
        for (const Polygon& polygon : m_shape.polygons) {
            stream.insertULong(polygon.outerLoop);
            stream.insertULong(static_cast<std::uint32_t>(polygon.holeLoops.size()));
            for (std::uint32_t hole : polygon.holeLoops) {
                stream.insertULong(hole);
            }
        }
    } catch (const Util::Exception::DataStreamIO&) {
        return false;
    }
    return true;
}

void Region::dump() const {
    std::printf("PolyRegion: ");
    for (std::size_t i = 0; i < m_shape.polygons.size(); ++i) {
        const Polygon& polygon = m_shape.polygons[i];
        std::printf("\tPoly %d edgeloops: %d", static_cast<int>(i), static_cast<int>(polygon.outerLoop));
        for (std::uint32_t hole : polygon.holeLoops) {
            std::printf(",%d", static_cast<int>(hole));
        }
        std::printf("\n");
    }
    for (std::size_t j = 0; j < m_shape.loops.size(); ++j) {
        std::printf("\t edge loop %d vertices: ", static_cast<int>(j));
        const EdgeLoop& loop = m_shape.loops[j];
        for (std::size_t k = 0; k < loop.size(); ++k) {
            // The %a format prints the doubles in hexadecimal, which shows their exact value
            // without decimal rounding.
            std::printf(k == 0 ? "%a,%a" : " %a,%a", loop[k].time, loop[k].frequency);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// The shortest polygon pulls the result down and the narrowest band pushes it up. At 48000 Hz,
// 4800 frames by 100 Hz gives b = 48000 * 0.8 / 4800 = 8 and a = 32 / (100 * 0.05) = 6.4, so the
// result is 6.4 * 0.05 / 8 = 0.04. A zero span divides to infinity, which the clamp or the NaN
// test turns into a limit.
float Region::resolution(double sampleRate) const {
    double a = 1.0;
    double b = 1.0;
    for (const Polygon& polygon : m_shape.polygons) {
        const EdgeLoop* outline = m_shape.Loop(polygon.outerLoop);
        const double d = span(timeExtent(outline));
        const double g = span(frequencyExtent(outline));
        b = std::max(b, sampleRate * 0.8 / d);
        a = std::max(a, 32.0 / (g * kResolutionFactor));
    }
    const double result = a * kResolutionFactor / b;
    // A polygon that is a single point asks for both extremes at once; the
    // time side wins.
    if (std::isnan(result)) {
        return kMinResolution;
    }
    return static_cast<float>(std::clamp(result, double(kMinResolution), double(kMaxResolution)));
}

// Widens the region's frames by the reach of its fade and cuts the result to the source; both ends
// of the answer are included.
Region::SampleRange Region::fadedFrameRange(double sampleRate, std::uint64_t sourceLength) const {
    const SampleRange range = sampleRange();
    if (range.second < range.first) {
        // Nothing of the region lies on the time line, so nothing is rendered.
        return kEmptySamples;
    }
    const std::uint64_t length = sampleCount();
    const double fadeFrames = std::round(double(m_fadeMs) * 0.001 * sampleRate);
    const std::uint64_t fade = toFrame(fadeFrames);
    // The fade is held to half the region, so fade-in and fade-out cannot overlap. At 48000 Hz, 10
    // ms is 480 frames, which needs a region of at least 960; a negative or NaN fade has already
    // become 0.
    const std::uint64_t m = std::min(fade, length / 2);

    std::uint64_t reach = 0;
    if (isRectangle()) {
        reach = m / 2;
    } else {
        // The spectral path's hop: an eighth of the analysis size the filter
        // bank picks for this resolution (the same single-precision test).
        const float target = static_cast<float>(sampleRate) * (resolution(sampleRate) * 0.7f);
        std::uint64_t size = 8;
        while (static_cast<float>(size) < target && size < kLargestAnalysisSize) {
            size *= 2;
        }
        const std::uint64_t hop = size / 8;
        // With m = 480 and resolution 0.04 the target is about 1344, so size is 2048 and hop 256.
        // Then 4 * 480 / 256 = 7.5 rounds to 8 steps, and reach is 256 * 10 / 4 = 640. Without a
        // fade, reach is still half a hop.
        const auto steps = static_cast<std::uint64_t>(std::llround(4.0 * double(m) / double(hop)));
        reach = hop * (steps + 2) / 4;
    }
    // Compared before subtracting, because an unsigned difference below 0 would wrap to a huge
    // frame number.
    const std::uint64_t first = range.first > reach ? range.first - reach : 0;
    const std::uint64_t end = std::min(addSaturating(addSaturating(range.second, 1), reach), sourceLength);
    // The end is exclusive here, so 0 must be ruled out before 1 is taken off. The second test
    // catches a region that starts past the end of the source.
    if (end == 0 || end - 1 < first) {
        return kEmptySamples;
    }
    return {first, end - 1};
}

} // namespace DSP
