#pragma once

#include "dsp/region/PolyRegion.h"
#include "dsp/region/RegionSlice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace DSP {

// A scan line over the edges of a region's edge loops: for a rising sequence
// of times it answers which frequency intervals are inside the region, by the
// even-odd rule over every loop alike. Between scans it keeps its place, so a
// run over rising times visits every edge event once; a scan whose first time
// is not after the last time of the previous scan starts again from the
// beginning.
//
// Edges that have no length (a vertex repeated inside a loop) and edges with
// a coordinate that is not a number are left out: the first would be inserted
// at their end event and never removed, the second cannot be ordered.
//
// A scanner belongs to one thread; it is used offline, not on the audio thread.
class RegionScanner {
public:
    enum Kind : std::int32_t { EdgeEnd = 1, EdgeStart = 2 };

    // One end of one edge; the edge runs from vertex to vertex + 1 of loop.
    struct Event {
        double time = 0.0;
        double frequency = 0.0;
        std::int32_t loop = 0;
        std::uint32_t vertex = 0;
        std::int32_t kind = EdgeStart;
    };

    // Makes a scanner with the region's edge events and puts it in the slot,
    // deleting the scanner that was there.
    static void Build(std::unique_ptr<RegionScanner>& slot, const PolyRegion& region);

    // Fills the slices (times in ascending order) with the intervals inside the
    // region, continuing from the previous scan when the first time lies after
    // that scan's last time. An empty slot is filled by Build first. Slices
    // after the last event get their interval lists cleared.
    static void Scan(const PolyRegion& region, std::vector<RegionSlice>& slices,
                     std::unique_ptr<RegionScanner>& slot);

    std::size_t EventCount() const noexcept { return m_events.size(); }
    // Edges the scan line crossed after the last scan.
    std::size_t ActiveEdgeCount() const noexcept { return m_active.size(); }

private:
    // Time ascending, then frequency descending, then an end before a start,
    // then loop and vertex ascending.
    struct EventOrder {
        bool operator()(const Event& a, const Event& b) const noexcept;
    };
    using EventSet = std::set<Event, EventOrder>;
    using EdgeKey = std::pair<std::int32_t, std::uint32_t>;

    void Run(const PolyRegion& region, std::vector<RegionSlice>& slices);
    void AppendIntervals(const PolyRegion& region, RegionSlice& slice);

    EventSet m_events;
    double m_lastTime = 0.0;
    bool m_hasLastTime = false;
    EventSet::const_iterator m_cursor;
    bool m_cursorSet = false;
    std::set<EdgeKey> m_active;
    std::vector<double> m_crossings;
};

} // namespace DSP
