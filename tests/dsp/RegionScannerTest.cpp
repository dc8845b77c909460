/*
 * Checks the sweep that cuts a region into frequency intervals at given times, and PolyRegion's
 * test for plain rectangles. A scan walks through slices in rising time, takes in the edges' start
 * and end events on the way, and pairs the crossings into intervals. The scanner keeps its place
 * between calls in a slot owned by the caller, so the tests use both fresh scanners and one shared
 * by several calls.
 */
#include "RegionTestShapes.h"

#include "dsp/region/PolyRegion.h"
#include "dsp/region/RegionScanner.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using DSP::PolyRegion;
using DSP::RegionScanner;
using DSP::RegionSlice;
using Loop = PolyRegion::EdgeLoop;
using Intervals = std::vector<std::pair<double, double>>;
using DSPTest::kNaN;
using DSPTest::rectangle;

PolyRegion shapeOf(std::vector<Loop> loops) {
    PolyRegion region;
    for (std::uint32_t i = 0; i < loops.size(); ++i) {
        region.polygons.push_back({i, {}});
    }
    // Moved only now because the loop above still needs the number of loops. Each loop has become
    // a polygon of its own, without holes.
    region.loops = std::move(loops);
    return region;
}

std::vector<RegionSlice> slicesAt(const std::vector<double>& times) {
    std::vector<RegionSlice> slices;
    for (double t : times) {
        slices.push_back({t, {}});
    }
    return slices;
}

// Uses the caller's scanner, whose position carries over to the next call; scanFresh starts from a
// new one.
std::vector<Intervals> scan(const PolyRegion& region, const std::vector<double>& times,
                            std::unique_ptr<RegionScanner>& scanner) {
    auto slices = slicesAt(times);
    RegionScanner::Scan(region, slices, scanner);
    std::vector<Intervals> result;
    for (const auto& slice : slices) {
        result.push_back(slice.intervals);
    }
    return result;
}

std::vector<Intervals> scanFresh(const PolyRegion& region, const std::vector<double>& times) {
    std::unique_ptr<RegionScanner> scanner;
    RegionScanner::Build(scanner, region);
    return scan(region, times, scanner);
}

TEST(RegionScanner, TriangleAtItsMiddle) {
    const PolyRegion region = shapeOf({{{0, 0}, {10, 100}, {10, 0}, {0, 0}}});
    // At time 5 the slanted edge from (0, 0) to (10, 100) is at 50 and the bottom edge at 0.
    EXPECT_EQ(scanFresh(region, {5.0}), (std::vector<Intervals>{{{0.0, 50.0}}}));
}

TEST(RegionScanner, SlicesAtEventTimesSeeTheEdgesBeforeTheEventsApply) {
    const PolyRegion region = shapeOf({rectangle(0, 10, 0, 5)});
    // At 0 the rectangle's edges only start; at 10 they still count; after
    // the last event nothing is inside.
    EXPECT_EQ(scanFresh(region, {-1.0, 0.0, 5.0, 10.0, 11.0}),
              (std::vector<Intervals>{{}, {}, {{0.0, 5.0}}, {{0.0, 5.0}}, {}}));
}

TEST(RegionScanner, HolesAndOverlapsFollowTheEvenOddRule) {
    PolyRegion holed;
    holed.loops = {rectangle(0, 10, 0, 10), rectangle(2, 8, 4, 6)};
    holed.polygons = {{0, {1}}};
    // The crossings 0, 4, 6 and 10 pair up as 0 to 4 and 6 to 10, which leaves the hole out.
    EXPECT_EQ(scanFresh(holed, {5.0}), (std::vector<Intervals>{{{0.0, 4.0}, {6.0, 10.0}}}));

    // Two loops meeting at 5: the shared crossing counts once, so the pairing
    // above it shifts and the last crossing is dropped.
    const PolyRegion touching = shapeOf({rectangle(0, 10, 0, 5), rectangle(0, 10, 5, 8)});
    EXPECT_EQ(scanFresh(touching, {5.0}), (std::vector<Intervals>{{{0.0, 5.0}}}));
}

TEST(RegionScanner, VerticalEdgesNeverCross) {
    // The outline starts with a vertical edge at 0 and has one at 10.
    const PolyRegion region = shapeOf({{{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}}});
    EXPECT_EQ(scanFresh(region, {0.0, 3.0, 10.0}), (std::vector<Intervals>{{}, {{0.0, 5.0}}, {{0.0, 5.0}}}));
}

TEST(RegionScanner, ResumingAndRestartingGiveTheSameIntervals) {
    const PolyRegion region = shapeOf(
        {{{0, 0}, {10, 100}, {20, 0}, {0, 0}}, rectangle(12, 30, 200, 300), rectangle(40, 50, 0, 1)});
    const std::vector<double> times = {-5, 0, 2.5, 5, 10, 12, 15, 20, 25, 30, 35, 45, 60};
    const auto whole = scanFresh(region, times);

    std::unique_ptr<RegionScanner> scanner;
    RegionScanner::Build(scanner, region);
    std::vector<Intervals> pieces;
    // Thirteen times in groups of three leave a last group of one, hence the min. No event may be
    // lost or applied twice where two groups meet.
    for (std::size_t from = 0; from < times.size(); from += 3) {
        const std::vector<double> part(times.begin() + std::ptrdiff_t(from),
                                       times.begin() + std::ptrdiff_t(std::min(from + 3, times.size())));
        for (const auto& intervals : scan(region, part, scanner)) {
            pieces.push_back(intervals);
        }
    }
    EXPECT_EQ(pieces, whole);
    // At 5 the rising edge has reached 50; at 15 the falling edge is back at 50, with the second
    // loop's 200 to 300 above it.
    EXPECT_EQ(whole[3], (Intervals{{0.0, 50.0}}));
    EXPECT_EQ(whole[6], (Intervals{{0.0, 50.0}, {200.0, 300.0}}));

    // The same times again (not after the last one) start from the beginning.
    EXPECT_EQ(scan(region, {5.0, 15.0}, scanner), (std::vector<Intervals>{whole[3], whole[6]}));
}

TEST(RegionScanner, SlicesAfterTheLastEventAreClearedAndEmptyScansChangeNothing) {
    const PolyRegion region = shapeOf({rectangle(0, 10, 0, 5)});
    std::unique_ptr<RegionScanner> scanner;
    RegionScanner::Build(scanner, region);
    // The old contents show the difference: a slice within the events gets its intervals appended
    // to what it held, while one after the last event at 10 is emptied. A caller that reuses
    // slices has to clear them first.
    std::vector<RegionSlice> slices = {{5.0, {{-1.0, -2.0}}}, {20.0, {{7.0, 8.0}}}};
    RegionScanner::Scan(region, slices, scanner);
    EXPECT_EQ(slices[0].intervals, (Intervals{{-1.0, -2.0}, {0.0, 5.0}}));
    EXPECT_TRUE(slices[1].intervals.empty());

    std::vector<RegionSlice> none;
    RegionScanner::Scan(region, none, scanner);
    EXPECT_TRUE(none.empty());
}

TEST(RegionScanner, AnEmptySlotIsBuiltOnFirstUse) {
    const PolyRegion region = shapeOf({rectangle(0, 10, 0, 5)});
    std::unique_ptr<RegionScanner> scanner;
    EXPECT_EQ(scan(region, {5.0}, scanner), (std::vector<Intervals>{{{0.0, 5.0}}}));
    ASSERT_TRUE(scanner);
    // Four edges with a start and an end event each; the two vertical ones are counted as well.
    EXPECT_EQ(scanner->EventCount(), 8u);
}

TEST(RegionScanner, BuildReplacesTheScannerInTheSlot) {
    std::unique_ptr<RegionScanner> scanner;
    RegionScanner::Build(scanner, shapeOf({rectangle(0, 10, 0, 5)}));
    EXPECT_EQ(scanner->EventCount(), 8u);
    // A region without loops still puts a scanner in the slot, one with no events.
    RegionScanner::Build(scanner, shapeOf({}));
    ASSERT_NE(scanner.get(), nullptr);
    EXPECT_EQ(scanner->EventCount(), 0u);
}

TEST(RegionScanner, RepeatedVerticesAddNoStuckEdge) {
    // (10, 2) is repeated; its zero-length edge would otherwise be inserted at
    // its end event and never leave, crossing every later slice at 2.
    const PolyRegion region =
        shapeOf({{{0, 0}, {10, 0}, {10, 2}, {10, 2}, {0, 2}, {0, 0}}, rectangle(20, 30, 1, 3)});
    std::unique_ptr<RegionScanner> scanner;
    RegionScanner::Build(scanner, region);
    // The first loop has five edges, one of them of zero length. The four others and the
    // rectangle's four make 8 * 2 = 16 events.
    EXPECT_EQ(scanner->EventCount(), 16u);
    EXPECT_EQ(scan(region, {5.0, 15.0, 25.0}, scanner),
              (std::vector<Intervals>{{{0.0, 2.0}}, {}, {{1.0, 3.0}}}));
    // At 25 only the rectangle's edges at 1 and 3 are open, so those of the first loop have all
    // left.
    EXPECT_EQ(scanner->ActiveEdgeCount(), 2u);
}

TEST(RegionScanner, EdgesWithoutNumbersAreLeftOut) {
    const PolyRegion region = shapeOf({{{0, 0}, {10, 0}, {10, 5}, {kNaN, 5}, {0, 5}, {0, 0}}});
    std::unique_ptr<RegionScanner> scanner;
    RegionScanner::Build(scanner, region);
    // Two of the five edges touch the NaN vertex; the other three give 6 events. A lone crossing
    // has no partner and so makes no interval, and a NaN slice time gets none either.
    EXPECT_EQ(scanner->EventCount(), 6u);
    // Only the bottom edge and the left edge are left: one crossing at 0.
    EXPECT_EQ(scan(region, {5.0, kNaN}, scanner), (std::vector<Intervals>{{}, {}}));
}

TEST(PolyRegion, IsRectangle) {
    // Corners may be off by this much, but the last point must equal the first exactly and there
    // must be five points. Six points are refused even when they trace a true rectangle; the
    // starting corner and direction make no difference.
    const double e = 0.00001;
    struct Case {
        const char* name;
        Loop outline;
        bool expected;
    };
    const Case cases[] = {
        {"time edge first", {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, true},
        {"frequency edge first", {{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}}, true},
        {"other way round", {{10, 5}, {0, 5}, {0, 0}, {10, 0}, {10, 5}}, true},
        {"off by the tolerance", {{0, 0}, {10, e}, {10 + e, 5}, {0, 5 + e}, {0, 0}}, true},
        {"off by more", {{0, 0}, {10, 0.0001}, {10, 5}, {0, 5}, {0, 0}}, false},
        {"not closed exactly", {{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, e}}, false},
        {"four points", {{0, 0}, {10, 0}, {10, 5}, {0, 0}}, false},
        {"six points", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, false},
        {"slanted", {{0, 0}, {10, 1}, {10, 5}, {0, 5}, {0, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeOf({c.outline}).IsRectangle(0), c.expected);
    }

    PolyRegion holed;
    holed.loops = {rectangle(0, 10, 0, 5), rectangle(1, 2, 1, 2)};
    // IsRectangle takes a polygon's index, not a loop's: polygon 0 fails for its hole, while
    // polygon 1 uses the same inner loop as a plain outline and passes.
    holed.polygons = {{0, {1}}, {1, {}}, {7, {}}};
    EXPECT_FALSE(holed.IsRectangle(0));
    EXPECT_TRUE(holed.IsRectangle(1));
    EXPECT_FALSE(holed.IsRectangle(2)); // its loop does not exist
    EXPECT_FALSE(holed.IsRectangle(3)); // no such polygon
}

} // namespace
