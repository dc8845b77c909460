/*
 * Turns a region's edges into frequency intervals with a sweep over time. Build stores two ordered
 * events per usable edge, and Scan builds on demand and hands over to Run. Run merges the events
 * with the ascending slice times and keeps the set of edges being crossed, from which
 * AppendIntervals computes and pairs the crossings. The cursor, that set and the last time survive
 * between scans, so one slot serves one region and one caller's sequence of times.
 */
#include "dsp/region/RegionScanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DSP {

namespace {

using Vertex = PolyRegion::Vertex;

bool isNumber(const Vertex& v) noexcept {
    return !std::isnan(v.time) && !std::isnan(v.frequency);
}

// The end an edge is entered from: the earlier one, or at equal times the
// higher one.
bool comesFirst(const Vertex& a, const Vertex& b) noexcept {
    return b.time > a.time || (b.time == a.time && a.frequency > b.frequency);
}

} // namespace

bool RegionScanner::EventOrder::operator()(const Event& a, const Event& b) const noexcept {
    if (a.time != b.time) {
        return a.time < b.time;
    }
    if (a.frequency != b.frequency) {
        return a.frequency > b.frequency;
    }
    if (a.kind != b.kind) {
        return a.kind < b.kind;
    }
    if (a.loop != b.loop) {
        return a.loop < b.loop;
    }
    // Neighbouring edges share a vertex, so two events can agree in time, frequency and kind.
    // Without loop and vertex the set would take them for duplicates and drop one.
    return a.vertex < b.vertex;
}

void RegionScanner::Build(std::unique_ptr<RegionScanner>& slot, const PolyRegion& region) {
    auto scanner = std::make_unique<RegionScanner>();
    const std::size_t loopCount =
        std::min(region.loops.size(), std::size_t(std::numeric_limits<std::int32_t>::max()));
    for (std::size_t k = 0; k < loopCount; ++k) {
        const PolyRegion::EdgeLoop& loop = region.loops[k];
        const std::size_t n = std::min(loop.size(), std::size_t(std::numeric_limits<std::uint32_t>::max()));
        // A loop is not closed implicitly: an edge from the last vertex to the first exists only
        // if the first is repeated at the end.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Vertex& a = loop[i];
            const Vertex& b = loop[i + 1];
            if (a == b || !isNumber(a) || !isNumber(b)) {
                continue;
            }
            // For a = (time 2, frequency 100) and b = (1, 300), b gets the start event. At equal
            // times the higher end is the start, which EventOrder also sorts first, so no edge
            // ends before it starts.
            const bool aFirst = comesFirst(a, b);
            const auto loopIndex = static_cast<std::int32_t>(k);
            const auto vertexIndex = static_cast<std::uint32_t>(i);
            scanner->m_events.insert(
                {a.time, a.frequency, loopIndex, vertexIndex, aFirst ? EdgeStart : EdgeEnd});
            scanner->m_events.insert(
                {b.time, b.frequency, loopIndex, vertexIndex, aFirst ? EdgeEnd : EdgeStart});
        }
    }
    slot = std::move(scanner);
}

void RegionScanner::Scan(const PolyRegion& region, std::vector<RegionSlice>& slices,
                         std::unique_ptr<RegionScanner>& slot) {
    if (slices.empty()) {
        return;
    }
    if (!slot) {
        Build(slot, region);
    }
    slot->Run(region, slices);
}

void RegionScanner::Run(const PolyRegion& region, std::vector<RegionSlice>& slices) {
    // Applied events are not undone, so only a scan that begins later can continue. The front
    // slice exists because Scan returns early on an empty list.
    if (!(m_hasLastTime && slices.front().time > m_lastTime) || !m_cursorSet) {
        m_active.clear();
        m_cursor = m_events.begin();
        m_cursorSet = true;
    }
    std::size_t q = 0;
    while (m_cursor != m_events.end()) {
        const double t = m_cursor->time;
        // A slice at exactly t is answered before the events at t apply: an
        // edge ending at t still counts there, one starting at t not yet.
        while (q < slices.size() && slices[q].time <= t) {
            if (!m_active.empty()) {
                AppendIntervals(region, slices[q]);
            }
            ++q;
        }
        // Leaving before the events at t are applied keeps the cursor on them, so a later scan
        // that continues applies them first.
        if (q == slices.size()) {
            break;
        }
        // An edge with both ends at t enters and leaves within this batch, so it is never active
        // when a slice is answered.
        while (m_cursor != m_events.end() && m_cursor->time == t) {
            const EdgeKey key{m_cursor->loop, m_cursor->vertex};
            if (m_cursor->kind == EdgeStart) {
                m_active.insert(key);
            } else {
                m_active.erase(key);
            }
            ++m_cursor;
        }
    }
    for (; q < slices.size(); ++q) {
        slices[q].intervals.clear();
    }
    m_lastTime = slices.back().time;
    m_hasLastTime = true;
}

void RegionScanner::AppendIntervals(const PolyRegion& region, RegionSlice& slice) {
    const double t = slice.time;
    m_crossings.clear();
    for (const EdgeKey& edge : m_active) {
        const PolyRegion::EdgeLoop* loop = region.Loop(static_cast<std::uint32_t>(edge.first));
        // The region may have been changed since Build; its edges are then
        // only used where they still exist.
        if (!loop || std::size_t(edge.second) + 1 >= loop->size()) {
            continue;
        }
        Vertex p0 = (*loop)[edge.second];
        Vertex p1 = (*loop)[edge.second + 1];
        if (p0.time > p1.time || (p0.time == p1.time && p1.frequency > p0.frequency)) {
            std::swap(p0, p1);
        }
        const double dx = p1.time - p0.time;
        // Linear interpolation from the earlier end: (1, 300) to (3, 100) at t = 2 gives -200 * 1
        // / 2 + 300 = 200.
        const double crossing =
            dx != 0.0 ? (p1.frequency - p0.frequency) * (t - p0.time) / dx + p0.frequency : p0.frequency;
        // Infinite coordinates pass isNumber and can yield NaN here, which would break the
        // ordering that the sort relies on.
        if (!std::isnan(crossing)) {
            m_crossings.push_back(crossing);
        }
    }
    std::sort(m_crossings.begin(), m_crossings.end());
    m_crossings.erase(std::unique(m_crossings.begin(), m_crossings.end()), m_crossings.end());
    // Crossings 100, 200, 300 and 400 give the intervals (100, 200) and (300, 400).
    for (std::size_t i = 0; i + 1 < m_crossings.size(); i += 2) {
        slice.intervals.emplace_back(m_crossings[i], m_crossings[i + 1]);
    }
}

} // namespace DSP
