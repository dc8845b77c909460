/*
 * Checks how a region of polygons over time (in samples) and frequency answers queries, moves,
 * compares, splits, and passes through its binary and printed forms. A polygon holds no points
 * itself: it names an outline and its holes by index into loops shared by the whole region, so
 * many cases probe indices that are unused, out of range or renumbered. Most tests run a table of
 * cases, with SCOPED_TRACE naming the failing row. The stream tests share two helpers:
 * sampleRegions supplies the inputs, and written turns a region into bytes that are then read
 * back, cut short or overwritten.
 */
#include "RegionTestShapes.h"

#include "dsp/region/Region.h"

#include "kvbase/util/ByteStream.h"
#include "kvbase/util/DataStreamIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using DSP::Region;
using Loop = Region::EdgeLoop;
using Polygon = Region::Polygon;
using SampleRange = Region::SampleRange;
using DSPTest::kNaN;
using DSPTest::rectangle;
using DSPTest::regionOf;

// Both ends of a SampleRange are inclusive, so a range with nothing in it needs its first sample
// after its last. This exact pair is the answer for a region without bounds or wholly before
// sample 0, but a region that falls between two samples gives another inverted pair, such as {11,
// 10}.
constexpr SampleRange kEmpty{1, 0};

Loop triangle(double t0, double t1, double f0, double f1) {
    // The slanted edge runs first, then the edge at t1 down to f0, then back along f0 to the
    // closing point. The bounds equal those of rectangle() with the same arguments, so tests can
    // tell whether an answer depends on the shape or only on its bounds.
    return {{t0, f0}, {t1, f1}, {t1, f0}, {t0, f0}};
}

// ---------------------------------------------------------------------------
// Bounds and ranges

TEST(Region, EmptyRegionHasEmptyRangesAndCountsAsFullBand) {
    Region region;
    EXPECT_FALSE(region.hasPolygons());
    EXPECT_EQ(region.sampleRange(), kEmpty);
    EXPECT_EQ(region.sampleCount(), 0u);
    // Frequencies use the same inverted 1 to 0 pair as the samples, so both axes of an empty
    // region can be recognised without a separate flag.
    EXPECT_EQ(region.frequencyRange(), (Region::FrequencyRange{1.0f, 0.0f}));
    const Region::Bounds bounds = region.bounds();
    EXPECT_EQ(bounds.samples, kEmpty);
    EXPECT_EQ(bounds.frequencies, (Region::FrequencyRange{1.0f, 0.0f}));
    // Without polygons the region restricts nothing, so it is full band, yet it is no rectangle
    // and therefore no full-band rectangle either.
    EXPECT_TRUE(region.isFullBand(48000.0));
    EXPECT_FALSE(region.isRectangle());
    EXPECT_FALSE(region.isFullBandRectangle(48000.0));
    EXPECT_EQ(region.fadedFrameRange(48000.0, 100000), kEmpty);
}

TEST(Region, SampleRangeRoundsInwardAndDropsWhatLiesBeforeSampleZero) {
    struct Case {
        double t0, t1;
        SampleRange range;
        std::uint64_t count;
    };
    // The start rounds up and the end rounds down: 10.5 to 20.5 gives samples 11 to 20, ten in
    // all. A start below zero is clamped, so -5.5 to 3.2 gives 0 to 3, four samples. In the last
    // row the end saturates at the largest 64-bit value; the count from 0 would be one more than
    // that and wrap to zero, so it is held at the maximum too.
    const Case cases[] = {
        {10.5, 20.5, {11, 20}, 10},
        {7.0, 7.0, {7, 7}, 1},
        {-5.5, 3.2, {0, 3}, 4},
        {-10.0, -0.5, kEmpty, 0}, // wholly before sample 0
        {-10.0, 0.0, {0, 0}, 1},
        {10.2, 10.7, {11, 10}, 0}, // between two samples
        {0.0,
         1e30,
         {0, std::numeric_limits<std::uint64_t>::max()},
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t0 << " .. " << c.t1);
        auto region = regionOf({rectangle(c.t0, c.t1, 100.0, 200.0)});
        EXPECT_EQ(region->sampleRange(), c.range);
        EXPECT_EQ(region->sampleCount(), c.count);
    }
}

TEST(Region, BoundsUniteOuterLoopsOnlySkippingNaNAndDanglingLoops) {
    std::vector<Loop> loops = {
        rectangle(100.0, 200.0, 50.0, 60.0),
        rectangle(0.0, 1000.0, 0.0, 20000.0), // hole of polygon 0: never widens
        rectangle(150.0, 400.0, 10.0, 55.0),
        {{kNaN, 5.0}, {600.0, kNaN}, {kNaN, kNaN}},
        {}, // no points: contributes nothing
    };
    // Each coordinate is judged on its own: the point (NaN, 5) still lowers the frequency bound to
    // 5 and (600, NaN) still raises the time bound to 600. Loop 1 is much larger but only a hole,
    // loop 4 has no points, and index 99 names no loop, so none of these three changes the result
    // of 100 to 600 and 5 to 60.
    std::vector<Polygon> polygons = {{0, {1}}, {2, {}}, {3, {}}, {4, {}}, {99, {}}};
    auto region = Region::build(std::move(polygons), std::move(loops));
    EXPECT_EQ(region->timeBounds(), (Region::Range{100.0, 600.0}));
    EXPECT_EQ(region->frequencyBounds(), (Region::Range{5.0, 60.0}));
    EXPECT_EQ(region->sampleRange(), (SampleRange{100, 600}));
    EXPECT_EQ(region->frequencyRange(), (Region::FrequencyRange{5.0f, 60.0f}));
}

TEST(Region, RectangleAndFullBandQueries) {
    struct Case {
        const char* name;
        std::vector<Loop> loops;
        double sampleRate;
        bool rectangle, fullBandRectangle, fullBand;
    };
    // At 48000 the band ends at 24000. The two full-band queries are independent: a rectangle from
    // -10 to 30000 is a full-band rectangle but not full band, while two separate full-height
    // rectangles are full band but no rectangle. The triangle has full-height bounds and still
    // fails, so bounds alone don't decide isFullBand. With a rate of -1 or NaN there is no upper
    // limit to compare with, and a 500 to 600 rectangle passes as a full-band rectangle.
    const Case cases[] = {
        {"full band rectangle", {rectangle(0, 100, 0, 24000)}, 48000.0, true, true, true},
        {"band rectangle", {rectangle(0, 100, 0, 20000)}, 48000.0, true, false, false},
        {"wider than the band", {rectangle(0, 100, -10, 30000)}, 48000.0, true, true, false},
        {"two full band rectangles",
         {rectangle(0, 100, 0, 24000), rectangle(200, 300, 0, 24000)},
         48000.0,
         false,
         false,
         true},
        {"triangle", {triangle(0, 100, 0, 24000)}, 48000.0, false, false, false},
        {"no nyquist", {rectangle(0, 100, 500, 600)}, -1.0, true, true, false},
        {"nyquist not a number", {rectangle(0, 100, 500, 600)}, kNaN, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto region = regionOf(c.loops);
        EXPECT_EQ(region->isRectangle(), c.rectangle);
        EXPECT_EQ(region->isFullBandRectangle(c.sampleRate), c.fullBandRectangle);
        EXPECT_EQ(region->isFullBand(c.sampleRate), c.fullBand);
    }
}

TEST(Region, RectangleNeedsOneLoopInTheWholeRegion) {
    // One polygon, but a second (unused) loop in the shared storage.
    auto region = Region::build({{0, {}}}, {rectangle(0, 100, 0, 24000), rectangle(0, 1, 0, 1)});
    EXPECT_FALSE(region->isRectangle());
    // The stray loop covers only 0 to 1 in frequency, but no polygon names it, so it has no say in
    // this answer.
    EXPECT_TRUE(region->isFullBand(48000.0));
}

TEST(Region, OffsetMovesVerticesAndOnlyNonEmptyBounds) {
    auto region = regionOf({rectangle(10.0, 20.0, 100.0, 200.0)});
    // Times 10 to 20 move to -5 to 5 and frequencies 100 to 200 to 150.5 to 250.5. The stored
    // vertices and the bounds must move together, or later queries would disagree with the
    // outline. The sample range follows the moved bounds and is clamped again, giving 0 to 5.
    region->offset(-15, 50.5f);
    EXPECT_EQ(region->timeBounds(), (Region::Range{-5.0, 5.0}));
    EXPECT_EQ(region->frequencyBounds(), (Region::Range{150.5, 250.5}));
    EXPECT_EQ(region->loops()[0][2], (Region::Point{5.0, 250.5}));
    EXPECT_EQ(region->sampleRange(), (SampleRange{0, 5}));

    // The outline has no points, so the bounds are empty; the hole still moves.
    auto holeOnly = Region::build({{0, {1}}}, {{}, rectangle(1.0, 2.0, 3.0, 4.0)});
    holeOnly->offset(100, 1.0f);
    // Adding the offset here would give 101 to 1, which is still inverted but no longer equal to
    // the pair that marks empty bounds.
    EXPECT_EQ(holeOnly->timeBounds(), (Region::Range{1.0, 0.0}));
    EXPECT_EQ(holeOnly->frequencyBounds(), (Region::Range{1.0, 0.0}));
    EXPECT_EQ(holeOnly->loops()[1][0], (Region::Point{101.0, 4.0}));
}

TEST(Region, EqualsComparesFadeAndShapeButNotBounds) {
    // The second loop holds a NaN coordinate. Ordinary comparison of doubles calls NaN unequal to
    // itself, so equals has to treat it specially for a clone to match its source.
    auto region = regionOf({rectangle(0, 10, 0, 5), {{1.0, kNaN}}}, 12.5f);
    auto copy = region->clone();
    EXPECT_TRUE(copy->equals(*region));
    EXPECT_EQ(copy->timeBounds(), region->timeBounds());
    EXPECT_EQ(copy->fadeMs(), 12.5f);

    copy->setFadeMs(12.0f);
    EXPECT_FALSE(copy->equals(*region));

    // Coordinates are compared exactly; a difference of one millionth is enough to make two
    // regions unequal.
    auto moved = regionOf({rectangle(0, 10, 0, 5.000001), {{1.0, kNaN}}}, 12.5f);
    EXPECT_FALSE(moved->equals(*region));

    // The loops, the fade and even the bounds match the first region. Only the polygon list
    // differs, with loop 1 serving as a hole instead of an outline of its own, and that must count
    // as a different shape.
    auto otherHoles = Region::build({{0, {1}}}, {rectangle(0, 10, 0, 5), {{1.0, kNaN}}});
    otherHoles->setFadeMs(12.5f);
    EXPECT_FALSE(otherHoles->equals(*region));
}

// ---------------------------------------------------------------------------
// Splitting

std::vector<std::vector<double>> groupStarts(const std::vector<std::shared_ptr<Region>>& pieces) {
    // Reduces each piece to the start times of its outlines, in polygon order. It works because
    // rectangle() puts its first point at t0, and it looks loops up in the piece's own storage, so
    // indices left over from the source region would give wrong times or run past the end.
    std::vector<std::vector<double>> starts;
    for (const auto& piece : pieces) {
        std::vector<double> group;
        for (const Polygon& polygon : piece->polygons()) {
            group.push_back(piece->loops()[polygon.outerLoop][0].time);
        }
        starts.push_back(group);
    }
    return starts;
}

TEST(RegionSplit, GroupsPolygonsWithinTheGapOfTheGroupsFurthestEnd) {
    struct Case {
        const char* name;
        std::vector<Loop> loops;
        double maxGap;
        std::vector<std::vector<double>> groups;
    };
    // The gap is measured from the furthest end in the group so far, and reaching maxGap exactly
    // still joins: 150 - 100 = 50 joins at 50 and splits at 49. In the last row both polygons at 0
    // end at 5, so the one at 20 is 15 away, beyond the gap of 10, and opens a new group.
    const Case cases[] = {
        {"gap just reached", {rectangle(0, 100, 0, 1), rectangle(150, 200, 0, 1)}, 50.0, {{0, 150}}},
        {"gap just missed", {rectangle(0, 100, 0, 1), rectangle(150, 200, 0, 1)}, 49.0, {{0}, {150}}},
        // The third polygon starts inside the first: one group, although it is
        // far from the second one's end.
        {"long polygon keeps the group open",
         {rectangle(0, 1000, 0, 1), rectangle(10, 20, 0, 1), rectangle(500, 600, 0, 1)},
         100.0,
         {{0, 10, 500}}},
        {"sorted by first frame, ties in list order",
         {rectangle(300, 310, 0, 1), rectangle(0, 5, 7, 8), rectangle(0, 5, 1, 2), rectangle(20, 30, 0, 1)},
         10.0,
         {{0, 0}, {20}, {300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto region = regionOf(c.loops);
        EXPECT_EQ(groupStarts(Region::splitByTime(*region, c.maxGap)), c.groups);
    }
}

TEST(RegionSplit, TiesKeepListOrder) {
    // Both outlines start at time 0, so groupStarts can't tell them apart. Their frequencies can:
    // 7 was listed first and must stay first after the sort.
    auto region = regionOf({rectangle(0, 5, 7, 8), rectangle(0, 5, 1, 2)});
    const auto pieces = Region::splitByTime(*region, 0.0);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->loops()[0][0].frequency, 7.0);
    EXPECT_EQ(pieces[0]->loops()[1][0].frequency, 1.0);
}

TEST(RegionSplit, PiecesRenumberLoopsKeepHolesAndTakeTheFade) {
    std::vector<Loop> loops = {
        rectangle(5000, 6000, 0, 100), // polygon 0's outline
        rectangle(0, 100, 0, 100),     // polygon 1's outline
        rectangle(10, 20, 10, 20),     // polygon 1's first hole
        rectangle(30, 40, 10, 20),     // polygon 1's second hole
        rectangle(5100, 5200, 10, 20), // polygon 0's hole
    };
    // The loops are passed by copy because the expectations below compare the pieces with the
    // originals.
    auto region = Region::build({{0, {4}}, {1, {2, 3}}}, loops);
    region->setFadeMs(7.0f);
    const auto pieces = Region::splitByTime(*region, 10.0);
    ASSERT_EQ(pieces.size(), 2u);

    const Region& first = *pieces[0];
    ASSERT_EQ(first.polygons().size(), 1u);
    // Polygon 1 begins earlier, so it forms the first piece. Its loops 1, 2 and 3 are stored there
    // as 0, 1 and 2, outline first and holes in their old order. In the second piece, loops 0 and
    // 4 become 0 and 1.
    EXPECT_EQ(first.polygons()[0], (Polygon{0, {1, 2}}));
    ASSERT_EQ(first.loops().size(), 3u);
    EXPECT_EQ(first.loops()[0], loops[1]);
    EXPECT_EQ(first.loops()[1], loops[2]);
    EXPECT_EQ(first.loops()[2], loops[3]);
    EXPECT_EQ(first.sampleRange(), (SampleRange{0, 100}));
    EXPECT_EQ(first.fadeMs(), 7.0f);

    const Region& second = *pieces[1];
    EXPECT_EQ(second.polygons()[0], (Polygon{0, {1}}));
    EXPECT_EQ(second.loops()[1], loops[4]);
    EXPECT_EQ(second.sampleRange(), (SampleRange{5000, 6000}));
    EXPECT_EQ(second.fadeMs(), 7.0f);
}

// ---------------------------------------------------------------------------
// Resolution and the faded frame range

TEST(Region, ResolutionFollowsTheNarrowestSpansWithinItsLimits) {
    const double f = double(0.05f);
    struct Case {
        const char* name;
        std::vector<Loop> loops;
        double expected;
    };
    // The expected values start from 0.05 for a long, wide region. A narrow band coarsens it: a
    // width of 200 gives 32 / 200 = 0.16. A short span refines it: 4800 samples, a tenth of a
    // second, divide by 8, so a width of 100 gives 0.32 / 8 = 0.04. The result stays within 0.001
    // and 2: a width of 10 would give 3.2 and is held at 2, and a region without duration gets the
    // lower limit.
    const Case cases[] = {
        {"one second, wide band", {rectangle(0, 48000, 0, 3000)}, 0.05f},
        {"short and narrow", {rectangle(0, 4800, 1000, 1100)}, (32.0 / (100.0 * f)) * f / 8.0},
        {"narrowest of two",
         {rectangle(0, 48000, 0, 3000), rectangle(0, 48000, 0, 200)},
         (32.0 / (200.0 * f)) * f},
        {"no time span", {rectangle(100, 100, 0, 3000)}, 0.001},
        {"very narrow band", {rectangle(0, 48000, 1000, 1010)}, 2.0},
        {"very short", {rectangle(0, 480, 0, 3000)}, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The narrowest time span and the narrowest band count, even if they belong to different
        // polygons, because one resolution serves the whole region.
        EXPECT_FLOAT_EQ(regionOf(c.loops)->resolution(48000.0), float(c.expected));
    }
}

TEST(Region, FadedFrameRangeWidensByTheFadeReachAndStaysInTheSource) {
    struct Case {
        const char* name;
        Loop loop;
        float fadeMs;
        std::uint64_t sourceLength;
        SampleRange expected;
    };
    // A 10 ms fade is 480 frames, so the rectangle widens by 240 on each side: 1000 - 240 = 760
    // and 2000 + 240 = 2240. A 100 ms fade on 101 frames is cut to 50, a reach of 25. The triangle
    // widens by 8 * 2 / 4 = 4 frames even without a fade. A negative fade counts as none. Results
    // are clamped to 0 and to the last source frame, 2099 for a length of 2100. The region ending
    // at -10 stays empty although its fade would reach past sample 0.
    const Case cases[] = {
        // Rectangle: m = min(480, 1001 / 2) = 480 frames, reach m / 2.
        {"rectangle", rectangle(1000, 2000, 0, 3000), 10.0f, 10000, {760, 2240}},
        {"rectangle at the source end", rectangle(1000, 2000, 0, 3000), 10.0f, 2100, {760, 2099}},
        {"rectangle at the start", rectangle(100, 2000, 0, 3000), 10.0f, 10000, {0, 2240}},
        {"fade longer than half the region", rectangle(1000, 1100, 0, 3000), 100.0f, 10000, {975, 1125}},
        // Triangle: resolution 0.05 / 38.4, so an analysis size of 64 and a hop
        // of 8; reach 8 * (round(4 * 480 / 8) + 2) / 4 = 484.
        {"triangle", triangle(1000, 2000, 0, 3000), 10.0f, 10000, {516, 2484}},
        {"triangle without fade", triangle(1000, 2000, 0, 3000), 0.0f, 10000, {996, 2004}},
        {"negative fade", rectangle(1000, 2000, 0, 3000), -5.0f, 10000, {1000, 2000}},
        {"wholly before sample 0", rectangle(-500, -10, 0, 3000), 10.0f, 10000, kEmpty},
        {"past the source", rectangle(5000, 6000, 0, 3000), 0.0f, 4000, kEmpty},
        {"empty source", rectangle(0, 100, 0, 3000), 0.0f, 0, kEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto region = regionOf({c.loop}, c.fadeMs);
        EXPECT_EQ(region->fadedFrameRange(48000.0, c.sourceLength), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Binary form

std::vector<std::shared_ptr<Region>> sampleRegions() {
    // The order matters: one test picks the region at index 2 for its holes and its many values.
    // The three cover no polygons at all, one plain outline with a fade, and a mix of holes, a
    // negative fade, extreme magnitudes, NaN and infinity, which must all survive the stream
    // unchanged.
    std::vector<std::shared_ptr<Region>> regions;
    regions.push_back(std::make_shared<Region>());
    regions.push_back(regionOf({rectangle(10.5, 20.5, 100.0, 2000.0)}, 12.5f));
    auto withHoles = Region::build({{0, {1, 2}}, {3, {}}},
                                   {rectangle(0, 1000, 0, 8000),
                                    rectangle(10, 20, 10, 20),
                                    triangle(30, 40, 1, 2),
                                    {{-1e300, 1e-300}, {kNaN, std::numeric_limits<double>::infinity()}}});
    withHoles->setFadeMs(-3.0f);
    regions.push_back(withHoles);
    return regions;
}

std::vector<std::uint8_t> written(const Region& region, Util::DataStream::ByteOrder order) {
    Util::ByteStream stream;
    // The order must be set before writing, since it decides how each multi-byte value is laid
    // out. A failed write is recorded as a test failure, but the bytes collected so far are still
    // returned.
    stream.setByteOrder(order);
    EXPECT_TRUE(region.write(stream));
    return stream.bytes();
}

TEST(RegionStream, WritesTheTaggedFormInTheStreamsByteOrder) {
    auto region = Region::build({{0, {}}}, {{{1.0, 2.0}}});
    region->setFadeMs(1.0f);
    // The form holds no bounds, so a reader has to work them out from the vertices. Each loop
    // carries its own point count and each polygon its own hole count; this smallest useful region
    // takes 45 bytes.
    const std::vector<std::uint8_t> expected = {
        0x00, 0xA7, 0xEA, 0x00,             // tag
        0x00,                               // version
        0x3F, 0x80, 0x00, 0x00,             // fade 1.0f
        0x00, 0x00, 0x00, 0x01,             // one loop
        0x00, 0x00, 0x00, 0x01,             // of one point
        0x3F, 0xF0, 0,    0,    0, 0, 0, 0, // x 1.0
        0x40, 0x00, 0,    0,    0, 0, 0, 0, // y 2.0
        0x00, 0x00, 0x00, 0x01,             // one polygon
        0x00, 0x00, 0x00, 0x00,             // outline loop 0
        0x00, 0x00, 0x00, 0x00,             // no holes
    };
    EXPECT_EQ(written(*region, Util::DataStream::BigEndian), expected);

    const std::vector<std::uint8_t> little = written(*region, Util::DataStream::LittleEndian);
    // An assertion rather than an expectation, because the next line takes an iterator four bytes
    // into the vector.
    ASSERT_EQ(little.size(), expected.size());
    // The tag is written as a number in the stream's order, so its bytes come out reversed. A
    // reader set to the wrong order therefore sees a different tag at the very start.
    EXPECT_EQ(std::vector<std::uint8_t>(little.begin(), little.begin() + 4),
              (std::vector<std::uint8_t>{0x00, 0xEA, 0xA7, 0x00}));
}

TEST(RegionStream, RoundTripsInBothByteOrders) {
    for (auto order : {Util::DataStream::BigEndian, Util::DataStream::LittleEndian}) {
        for (const auto& region : sampleRegions()) {
            Util::ByteStream stream(written(*region, order));
            // The bytes don't tell their own order, so the reading stream must be given the one
            // used for writing.
            stream.setByteOrder(order);
            const auto back = Region::read(stream);
            ASSERT_TRUE(back);
            EXPECT_TRUE(back->equals(*region));
            EXPECT_EQ(back->fadeMs(), region->fadeMs());
            // equals ignores the bounds, so they are compared separately, including the inverted
            // pair of the empty region.
            EXPECT_EQ(back->timeBounds(), region->timeBounds());
            EXPECT_EQ(back->frequencyBounds(), region->frequencyBounds());
            // Reading must consume exactly what was written, or data following a region in the
            // same stream would be misread.
            EXPECT_TRUE(stream.atEnd());
        }
    }
}

TEST(RegionStream, EveryTruncationIsRefusedWithTheStreamsError) {
    for (const auto& region : sampleRegions()) {
        const std::vector<std::uint8_t> bytes = written(*region, Util::DataStream::BigEndian);
        // Covers each proper prefix, from no bytes to all but one, so the cut falls once at each
        // field boundary and inside each multi-byte field. The full length is left out because it
        // is valid.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            Util::ByteStream stream(
                std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
            stream.setByteOrder(Util::DataStream::BigEndian);
            EXPECT_THROW(Region::read(stream), Util::Exception::DataStreamIO) << "length " << length;
        }
    }
}

TEST(RegionStream, CorruptFormsAreRefusedBeforeAnyLargeAllocation) {
    // A rectangle with one hole, big-endian; the offsets below are its fields.
    auto region = Region::build({{0, {1}}}, {rectangle(0, 10, 0, 5), rectangle(2, 3, 1, 2)});
    const std::vector<std::uint8_t> good = written(*region, Util::DataStream::BigEndian);
    // Tag, version and fade take 4 + 1 + 4 = 9 bytes before the loop count. Each five-point loop
    // takes a 4-byte count and 5 * 16 bytes of coordinates, 84 in all, so the polygon count sits
    // at 13 + 168 = 181.
    constexpr std::size_t kLoopCount = 9;
    constexpr std::size_t kFirstVertexCount = 13;
    constexpr std::size_t kPolygonCount = 13 + 2 * (4 + 5 * 16);
    constexpr std::size_t kOuterIndex = kPolygonCount + 4;
    constexpr std::size_t kHoleCount = kOuterIndex + 4;
    constexpr std::size_t kHoleIndex = kHoleCount + 4;
    // Ties the offsets to the real layout: the total must be 197 bytes. If the format changes,
    // this stops the test before it overwrites the wrong fields.
    ASSERT_EQ(good.size(), kHoleIndex + 4);

    struct Case {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    // The huge counts promise far more data than the 197 bytes hold. The outline index 2 is the
    // smallest invalid one, as the region has loops 0 and 1; build accepts such a dangling index,
    // but read must refuse it.
    const Case cases[] = {
        {"tag", 0, {0x00, 0xA7, 0xEA, 0x01}},
        {"version", 4, {0x01}},
        {"loop count", kLoopCount, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"vertex count", kFirstVertexCount, {0x10, 0x00, 0x00, 0x00}},
        {"polygon count", kPolygonCount, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"outline index", kOuterIndex, {0x00, 0x00, 0x00, 0x02}},
        {"hole count", kHoleCount, {0xFF, 0xFF, 0xFF, 0xF0}},
        {"hole index", kHoleIndex, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        // Overwrites in place, so the length stays right and the changed field alone must cause
        // the refusal.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(c.at));
        Util::ByteStream stream(std::move(bytes));
        stream.setByteOrder(Util::DataStream::BigEndian);
        EXPECT_THROW(Region::read(stream), Util::Exception::DataStreamIO);
    }
}

// A memory stream that fails once it has taken a number of bytes: every
// typed value a write inserts passes through writeValueBytes.
class FailingStream : public Util::ByteStream {
public:
    explicit FailingStream(unsigned limit)
        : m_limit(limit) {}

protected:
    void writeValueBytes(const void* bytes, unsigned int count, const ShownValue& value) override {
        // Runs before the base class stores anything, so a value that would cross the limit is
        // refused whole instead of being written in part.
        take(count);
        Util::ByteStream::writeValueBytes(bytes, count, value);
    }

private:
    void take(unsigned bytes) {
        // Reaching the limit exactly is allowed; only going past it raises. The total isn't
        // advanced on failure, so it counts accepted bytes only.
        if (m_taken + bytes > m_limit) {
            ::Exception::raise(Util::Exception::DataStreamIO("Device full"));
        }
        m_taken += bytes;
    }
    unsigned m_limit;
    unsigned m_taken = 0;
};

TEST(RegionStream, WriteAnswersFalseWhenTheStreamFailsPartWay) {
    // Copies the shared pointer out of the temporary vector, which keeps the region alive after
    // that vector is gone.
    auto region = sampleRegions()[2];
    const std::size_t full = written(*region, Util::DataStream::Native).size();
    // The limits stop the write at different stages: at the first value, after the tag, after the
    // 9-byte header, inside the first point's second coordinate (bytes 25 to 32), and at the last
    // value. Each time the exception must be turned into a false result and not reach the caller.
    for (unsigned limit : {0u, 4u, 9u, 30u, unsigned(full) - 1}) {
        FailingStream stream(limit);
        EXPECT_FALSE(region->write(stream)) << "limit " << limit;
    }
    // A limit equal to the full size must succeed, which shows that the failures above come from
    // the limit and not from the region.
    FailingStream enough{static_cast<unsigned>(full)};
    EXPECT_TRUE(region->write(enough));
}

// ---------------------------------------------------------------------------
// Dump

TEST(Region, DumpPrintsPolygonsThenLoopsInHexadecimal) {
    auto region = Region::build({{0, {1}}, {2, {}}}, {{{1.0, 2.0}, {0.5, 3.0}}, {{-1.0, 0.0}}, {}});
    testing::internal::CaptureStdout();
    region->dump();
    const std::string text = testing::internal::GetCapturedStdout();
    // Each polygon lists its outline first and then its holes, and each vertex is time,frequency.
    // Hexadecimal shows a double exactly: 3.0 is 1.5 * 2, printed as 0x1.8p+1. An empty loop still
    // gets its line, including the space after the colon.
    EXPECT_EQ(text, "PolyRegion: \tPoly 0 edgeloops: 0,1\n"
                    "\tPoly 1 edgeloops: 2\n"
                    "\t edge loop 0 vertices: 0x1p+0,0x1p+1 0x1p-1,0x1.8p+1\n"
                    "\t edge loop 1 vertices: -0x1p+0,0x0p+0\n"
                    "\t edge loop 2 vertices: \n");
}

} // namespace
