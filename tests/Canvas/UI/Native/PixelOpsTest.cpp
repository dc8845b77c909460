/*
 * Checks the exact pixel results of the UI::PixelOps drawing and blit routines. The shape tests
 * draw into a Buffer through raw words and a stride, then compare pixels with values from filled,
 * PixelTest::weighted or a written-out set of coordinates. The blit tests move from pure rectangle
 * clipping, through a kernel compared with its scalar reference, to copies between DIBits and
 * DIBSection objects. Rectangles are written left, right, top, bottom with both ends included, so
 * Rect(1, 6, 0, 5) is six pixels each way.
 */
#include "Canvas/UI/Native/pixels/PixelOps.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"

#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>

namespace {

using PixelTest::Buffer;
using UI::Point;
using UI::Rect;
using UI::Size;
namespace PixelOps = UI::PixelOps;

// Opaque, with three unequal channels, so that mixed-up channels show. Tests that collect lit
// pixels take any word other than this one as drawn.
constexpr std::uint32_t kBackground = 0xFF204060u;

// Round-half-even of c * k / 256, the multiply step of a translucent fill.
std::uint32_t scaledHalfEven(std::uint32_t c, std::uint32_t k) {
    const std::uint32_t p = c * k;
    std::uint32_t q = p >> 8;
    const std::uint32_t rest = p & 0xFF;
    // A remainder of exactly 128 is a tie and goes to the even quotient. kBackground at k = 156
    // has both kinds: red 32 x 156 / 256 = 19.5 becomes 20, blue 96 x 156 / 256 = 58.5 stays 58.
    if (rest > 128 || (rest == 128 && (q & 1)))
        ++q;
    return q;
}

// A translucent fill written out from its two image steps.
std::uint32_t filled(std::uint32_t d, std::uint32_t color, std::uint32_t alpha) {
    // Alpha 0 and alpha 1 both scale the destination by 255, so a fill at alpha 0 still changes
    // channels above 128.
    const std::uint32_t k = alpha == 0 ? 255 : 256 - alpha;
    // The alpha byte is added to and saturates, not blended: 0x80 + 100 = 228, while 0x80 + 254
    // stops at 255.
    std::uint32_t result = std::min<std::uint32_t>((d >> 24) + alpha, 255) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        // The two steps round differently: the scaled destination goes to the nearest value, the
        // colour's share is cut off. For the colour channel 0x77 at alpha 100, 119 x 100 / 255 =
        // 46.67 adds 46.
        const std::uint32_t c =
            scaledHalfEven((d >> shift) & 0xFF, k) + ((color >> shift) & 0xFF) * alpha / 255;
        // The sum can reach 256: white over white at alpha 254 gives 2 + 254. Without the limit
        // that bit would carry into the next channel.
        result |= std::min<std::uint32_t>(c, 255) << shift;
    }
    return result;
}

TEST(PixelOpsFill, TranslucentFillFollowsMultiplyThenAddOnRectAndClip) {
    // 0 and 1 meet at the same multiplier, and 254 is the last value before the opaque fill, which
    // stores the colour instead.
    for (std::uint8_t alpha : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(100), std::uint8_t(254)}) {
        Buffer b(12, 10, 0x80C0A0F0u);
        const Rect clip(2, 9, 1, 7);
        // The rectangle sticks out of the clip at the left and the bottom, while its right and top
        // edges lie inside, so each source of a limit is used: columns 2 to 5, rows 3 to 7.
        PixelOps::fillRect(b.data(), b.stride, clip, Rect(-3, 5, 3, 20), 0xFF3377EEu, alpha);
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 7;
                EXPECT_EQ(b.at(x, y), inside ? filled(0x80C0A0F0u, 0xFF3377EEu, alpha) : 0x80C0A0F0u)
                    << int(alpha) << " at " << x << "," << y;
            }
    }
    // Alpha 0 darkens the colour by 255/256 and leaves the alpha byte.
    EXPECT_EQ(filled(0x80C0A0F0u, 0, 0), 0x80BF9FEFu);
}

// The colour's alpha byte is 0x12 although the fill alpha is 255: the word must arrive unchanged,
// with no 0xFF forced into it. The rectangles are a single column and a band across the full
// width.
TEST(PixelOpsFill, OpaqueFillStoresTheColourAsGiven) {
    for (const Rect rect : {Rect(1, 1, 0, 6), Rect(0, 7, 2, 3)}) {
        Buffer b(8, 8, kBackground);
        PixelOps::fillRect(b.data(), b.stride, Rect(0, 7, 0, 7), rect, 0x12345678u, 255);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
                EXPECT_EQ(b.at(x, y), inside ? 0x12345678u : kBackground);
            }
    }
}

TEST(PixelOpsFrame, SidesOutsideTheClipAreNotDrawn) {
    Buffer b(10, 10, kBackground);
    // The rectangle's top lies above the clip: no top row, and the columns
    // start at the clip's top.
    PixelOps::frameRect(b.data(), b.stride, Rect(0, 9, 2, 9), Rect(1, 6, 0, 5), 0xFFFFFFFFu, 255);
    // Comparing sets of coordinates catches both missing pixels and stray ones, wherever they lie
    // in the buffer.
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (b.at(x, y) != kBackground)
                lit.insert({x, y});
    std::set<std::pair<int, int>> expected;
    for (int x = 1; x <= 6; ++x)
        expected.insert({x, 5});
    // Both columns run down to row 5 and meet the bottom row there; the set keeps each shared
    // corner once.
    for (int y = 2; y <= 5; ++y) {
        expected.insert({1, y});
        expected.insert({6, y});
    }
    EXPECT_EQ(lit, expected);
}

TEST(PixelOpsFrame, TranslucentCornersAreBlendedOnce) {
    Buffer b(8, 8, kBackground);
    PixelOps::frameRect(b.data(), b.stride, Rect(0, 7, 0, 7), Rect(1, 5, 1, 4), 0xFFFFFFFFu, 100);
    // Frames blend by the weighted rule, not by the two steps of filled. On kBackground red comes
    // to (32 x 156 + 255 x 100 + 128) >> 8 = 119 here, where filled gives 120.
    const std::uint32_t once = PixelTest::weighted(kBackground, 0xFFFFFFFFu, 156, 100);
    // The four corners, then one pixel from each side. A corner drawn by both its row and its
    // column would be blended twice and come out lighter than the sides.
    for (const auto& [x, y] : {std::pair{1, 1}, {5, 1}, {1, 4}, {5, 4}, {3, 1}, {1, 2}, {5, 3}, {3, 4}})
        EXPECT_EQ(b.at(x, y), once) << x << "," << y;
    EXPECT_EQ(b.at(3, 2), kBackground);
    // A frame one row high is that row, blended once.
    Buffer line(8, 1, kBackground);
    // Top and bottom are the same row here, so drawing both sides would blend it twice.
    PixelOps::frameRect(line.data(), line.stride, Rect(0, 7, 0, 0), Rect(2, 5, 0, 0), 0xFFFFFFFFu, 100);
    EXPECT_EQ(line.at(3, 0), once);
}

TEST(PixelOpsLine, BresenhamStepsAndClip) {
    Buffer b(8, 8, 0xFF000000u);
    PixelOps::drawLine(b.data(), b.stride, Rect(0, 7, 0, 7), 0, 0, 4, 2, 0xFFFFFFFFu, 255);
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (b.at(x, y) != 0xFF000000u)
                lit.insert({x, y});
    // Columns 1 and 3 fall halfway between two rows, at 0.5 and 1.5, and the line has already
    // stepped to the further row there.
    EXPECT_EQ(lit, (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));

    // Reversed, translucent and clipped: the steps start from the other end
    // (4,2), (3,1), (2,1), (1,0), (0,0); the clip leaves out column 0.
    Buffer c(8, 8, 0xFF000000u);
    // Ties step in the direction of travel, so the reversed line passes through (3,1) where the
    // forward one has (3,2). Swapping the end points inside the routine would therefore change the
    // picture.
    PixelOps::drawLine(c.data(), c.stride, Rect(1, 7, 0, 7), 4, 2, 0, 0, 0xFFFFFFFFu, 128);
    std::set<std::pair<int, int>> blended;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (c.at(x, y) != 0xFF000000u) {
                // (0 x 127 + 255 x 128 + 128) >> 8 = 128 in each channel. A pixel visited twice
                // would be lighter.
                EXPECT_EQ(c.at(x, y), 0xFF808080u);
                blended.insert({x, y});
            }
    EXPECT_EQ(blended, (std::set<std::pair<int, int>>{{4, 2}, {3, 1}, {2, 1}, {1, 0}}));
}

TEST(PixelOpsRound, RadiusZero) {
    Buffer b(8, 8, kBackground);
    // With no radius the outline draws nothing at all, not even straight sides, although a
    // thickness of 3 is given.
    PixelOps::roundRectOutline(b.data(), b.stride, Rect(0, 7, 0, 7), Rect(1, 6, 1, 6), 0, 3, 0xFFFFFFFFu,
                               255);
    for (std::uint32_t w : b.words)
        EXPECT_EQ(w, kBackground);
    // The filled shape, by contrast, turns into the plain rectangle with its corners.
    PixelOps::roundRect(b.data(), b.stride, Rect(0, 7, 0, 7), Rect(1, 6, 1, 6), 0, true, 0xFFFFFFFFu, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(b.at(x, y), x >= 1 && x <= 6 && y >= 1 && y <= 6 ? 0xFFFFFFFFu : kBackground);
}

TEST(PixelOpsRound, FilledRoundRectIsSymmetricAndCoversEachPixelOnce) {
    // Translucent, so that a pixel painted twice would show.
    Buffer b(16, 16, kBackground);
    PixelOps::roundRect(b.data(), b.stride, Rect(0, 15, 0, 15), Rect(0, 15, 0, 15), 5, true, 0xFFFFFFFFu,
                        100);
    // The fill follows the multiply-then-add rule, unlike the translucent frame: kBackground
    // becomes 0xFF788B9E.
    const std::uint32_t once = filled(kBackground, 0xFFFFFFFFu, 100);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The mirror checks cover every pixel, including those on the rim of a corner, whose
            // exact value is not fixed below.
            EXPECT_EQ(b.at(x, y), b.at(15 - x, y)) << x << "," << y;
            EXPECT_EQ(b.at(x, y), b.at(x, 15 - y)) << x << "," << y;
            // Pixels whose far corner lies inside the corner discs, and every
            // pixel outside the corner squares, are filled exactly once.
            const auto inDisc = [](int px, int py) {
                // Measures from the disc centre (5, 5) to the pixel's outer corner. Pixel (1, 2)
                // gives 16 + 9 = 25 and just counts as inside; (1, 1) gives 32 and is left to the
                // symmetry checks.
                const float dx = 5.0f - float(px), dy = 5.0f - float(py);
                return dx * dx + dy * dy <= 25.0f;
            };
            // Folds all four corners onto the top left one by taking the distance to the nearer
            // edge.
            const int cx = std::min(x, 15 - x), cy = std::min(y, 15 - y);
            const bool square = cx < 5 && cy < 5;
            if (!square || inDisc(cx, cy)) {
                EXPECT_EQ(b.at(x, y), once) << x << "," << y;
            }
        }
    EXPECT_EQ(b.at(0, 0), kBackground);
}

TEST(PixelOpsRound, BandOfTheRadiusWithClippedSides) {
    // The clip cuts two columns off the left: the band there is only as
    // wide as what remains of it, and nothing is drawn left of the clip.
    Buffer b(16, 12, kBackground);
    const Rect clip(2, 15, 0, 11);
    // With the fill flag off the shape is a band as thick as the radius: columns 0 to 3 and 10 to
    // 13, rows 0 to 3 and 8 to 11. Row 6 lies between the corner squares, so only the side bands
    // cross it.
    PixelOps::roundRect(b.data(), b.stride, clip, Rect(0, 13, 0, 11), 4, false, 0xFFFFFFFFu, 255);
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(b.at(0, y), kBackground);
        EXPECT_EQ(b.at(1, y), kBackground);
    }
    EXPECT_EQ(b.at(2, 6), 0xFFFFFFFFu) << "the left band's remaining columns";
    EXPECT_EQ(b.at(3, 6), 0xFFFFFFFFu);
    EXPECT_EQ(b.at(4, 6), kBackground) << "inside the band";
    EXPECT_EQ(b.at(10, 6), 0xFFFFFFFFu) << "the right band";
    EXPECT_EQ(b.at(9, 6), kBackground);
    EXPECT_EQ(b.at(7, 0), 0xFFFFFFFFu) << "the top band";
    EXPECT_EQ(b.at(7, 4), kBackground);
    EXPECT_EQ(b.at(14, 6), kBackground) << "right of the rectangle";
}

TEST(PixelOpsRound, OutlineHasStripsAndAntiAliasedArcs) {
    Buffer b(20, 20, 0xFF000000u);
    PixelOps::roundRectOutline(b.data(), b.stride, Rect(0, 19, 0, 19), Rect(0, 19, 0, 19), 6, 2, 0xFFFFFFFFu,
                               255);
    // Straight strips two pixels thick between the corners.
    EXPECT_EQ(b.at(10, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.at(10, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.at(10, 2), 0xFF000000u);
    EXPECT_EQ(b.at(0, 10), 0xFFFFFFFFu);
    EXPECT_EQ(b.at(19, 10), 0xFFFFFFFFu);
    EXPECT_EQ(b.at(18, 10), 0xFFFFFFFFu);
    // The corner arc: fully lit where it meets the strips, partly lit on the
    // diagonal, empty at the outer corner and symmetric.
    EXPECT_EQ(b.at(0, 0), 0xFF000000u);
    // Asks only that some pixel on the diagonal is neither background nor full white, which leaves
    // the exact coverage values free.
    bool partial = false;
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t p = b.at(i, i);
        partial |= p != 0xFF000000u && p != 0xFFFFFFFFu;
    }
    EXPECT_TRUE(partial);
    // Compares each pixel with the one half a turn away, so opposite corners must carry the same
    // arc.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(b.at(x, y), b.at(19 - x, 19 - y)) << x << "," << y;
}

TEST(PixelOpsClip, ClipBlitRectsKeepsBothRectanglesAligned) {
    struct Case {
        Rect source, destination;
        std::optional<Rect> clip;
        Rect expectedSource, expectedDestination;
    };
    // Whatever is cut from one rectangle must be cut from the same side of the other. In the
    // second case the source loses 2 columns on the left and 3 rows at the bottom, so the
    // destination shrinks from (0, 5, 0, 7) to (2, 5, 0, 4).
    const Case cases[] = {
        {Rect(0, 3, 0, 3), Rect(2, 5, 2, 5), std::nullopt, Rect(0, 3, 0, 3), Rect(2, 5, 2, 5)},
        // Source past its left and bottom edges.
        {Rect(-2, 3, 5, 12), Rect(0, 5, 0, 7), std::nullopt, Rect(0, 3, 5, 9), Rect(2, 5, 0, 4)},
        // Destination past its right edge and a clip on top.
        {Rect(0, 3, 0, 3), Rect(6, 9, 1, 4), Rect(0, 9, 2, 9), Rect(0, 1, 1, 3), Rect(6, 7, 2, 4)},
        // Nothing in common.
        {Rect(0, 3, 0, 3), Rect(20, 23, 0, 3), std::nullopt, Rect(), Rect()},
    };
    for (const Case& c : cases) {
        Rect s = c.source, d = c.destination;
        // The source is 10 x 10 and the destination 8 x 8, so the two rectangles are limited by
        // different bounds.
        PixelOps::clipBlitRects(s, d, Size{10, 10}, Size{8, 8}, c.clip);
        // An empty expected source marks a case with no overlap. Either rectangle may then be the
        // empty one, and their coordinates are not fixed.
        if (c.expectedSource.isEmpty()) {
            EXPECT_TRUE(s.isEmpty() || d.isEmpty());
            continue;
        }
        EXPECT_EQ(s, c.expectedSource);
        EXPECT_EQ(d, c.expectedDestination);
    }
}

// The blend flag matters only at alpha 255, where it chooses between blending by the source's own
// alpha and copying; see ReferenceFollowsTheBlendRules.
struct KernelCase {
    bool blend;
    std::uint8_t alpha;
};

class PixelOpsKernel : public testing::TestWithParam<KernelCase> {};

// The vector kernel equals the scalar reference bit for bit over random
// pixels, every destination alignment and odd widths.
TEST_P(PixelOpsKernel, VectorEqualsReference) {
    const KernelCase c = GetParam();
    // A fixed seed for each mode makes a failure repeat with the same pixels.
    std::mt19937 random(1234 + c.alpha + c.blend);
    // The widths sit below, at and just above 16, so that full blocks and leftover pixels both
    // occur.
    for (int width : {1, 3, 15, 16, 17, 33, 67}) {
        for (int offset = 0; offset < 4; ++offset) {
            Buffer source(width + 5, 3);
            source.randomise(random);
            Buffer vector(width + 9, 4, 0, 1);
            vector.randomise(random);
            // Copied after the random fill, so both outputs start from the same pixels; the
            // kernels blend with what is already there.
            Buffer reference = vector;
            const Rect sourceRect(2, 2 + width - 1, 0, 2);
            PixelOps::blitKernel(c.blend, source.data(), source.stride, source.height, sourceRect,
                                 vector.data(), vector.stride, vector.height, Point{offset, 1}, c.alpha);
            PixelOps::blitKernelReference(c.blend, source.data(), source.stride, source.height, sourceRect,
                                          reference.data(), reference.stride, reference.height,
                                          Point{offset, 1}, c.alpha);
            // Compares the whole buffers, including row 0, the columns beside the target and the
            // spare word of each row, so a write outside the rectangle shows too.
            ASSERT_EQ(vector.words, reference.words) << "width " << width << " offset " << offset;
        }
    }
}

// Both flags at 255 cover blending and plain copying; the other values reach the layer alpha at 0,
// at 1, in the middle and just below opaque.
INSTANTIATE_TEST_SUITE_P(Modes, PixelOpsKernel,
                         testing::Values(KernelCase{true, 255}, KernelCase{false, 255}, KernelCase{true, 0},
                                         KernelCase{false, 1}, KernelCase{true, 128}, KernelCase{false, 200},
                                         KernelCase{true, 254}));

TEST(PixelOpsKernelRules, ReferenceFollowsTheBlendRules) {
    const std::uint32_t d = 0xFF102030u;
    const std::uint32_t sources[] = {0x80F0E0D0u, 0x00FFFFFFu, 0xFF445566u};
    Buffer source(3, 1);
    for (int i = 0; i < 3; ++i)
        source.at(i, 0) = sources[i];
    struct Case {
        bool blend;
        std::uint8_t alpha;
    };
    for (const Case c : {Case{true, 255}, Case{false, 255}, Case{false, 200}, Case{true, 200}}) {
        Buffer out(3, 1, d);
        PixelOps::blitKernelReference(c.blend, source.data(), 3, 1, Rect(0, 2, 0, 0), out.data(), 3, 1,
                                      Point{0, 0}, c.alpha);
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t s = sources[i];
            std::uint32_t expected = s;
            // Below 255 the layer alpha scales the source's own alpha whatever the flag says: 128
            // x 200 / 255 gives 100 for the first source. A plain copy happens only at 255 without
            // the flag, and then even the transparent word is stored.
            if (c.alpha != 255)
                expected = UI::blendColors(d, s, UI::effectiveAlpha(s >> 24, c.alpha));
            else if (c.blend)
                expected = UI::blendColors(d, s, s >> 24);
            EXPECT_EQ(out.at(i, 0), expected) << c.blend << " " << int(c.alpha) << " " << i;
        }
    }
    // At 200 without the blend flag a transparent source pixel still leaves
    // the destination alone.
    Buffer out(3, 1, d);
    PixelOps::blitKernel(false, source.data(), 3, 1, Rect(0, 2, 0, 0), out.data(), 3, 1, Point{0, 0}, 200);
    EXPECT_EQ(out.at(1, 0), d);
}

TEST(PixelOpsKernelRules, RectanglesPastTheBottomAreClampedNotRead) {
    // The source rectangle runs 50 rows past a 2-row source, the
    // destination point sits on the last row: only what both buffers hold
    // is copied (AddressSanitizer watches the rest).
    std::vector<std::uint32_t> source(2 * 4, 0xFF00FF00u);
    std::vector<std::uint32_t> destination(3 * 4 + 4, kBackground); // one spare row as a guard
    // The source holds 2 rows and the destination has 1 left from row 2 down, so the smaller
    // number wins and only words 8 to 11 change.
    PixelOps::blitKernel(false, source.data(), 4, 2, Rect(0, 3, 0, 51), destination.data(), 4, 3, Point{0, 2},
                         255);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(destination[i], kBackground);
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(destination[i], 0xFF00FF00u);
    for (int i = 12; i < 16; ++i)
        EXPECT_EQ(destination[i], kBackground) << "past the destination's height";
}

TEST(PixelOpsContainers, BitmapToSectionBlendsByHasAlphaAndClips) {
    const auto bitmap = UI::DIBits::create(Size{4, 4}, 0x80FFFFFFu);
    UI::Native::DIBSection section;
    section.create(Size{6, 6}, 1.0f);
    std::fill_n(section.pixels(), 36, 0xFF000000u);
    // The bitmap's row 0 falls above the section and its column 3 past the right edge. Bitmap rows
    // 1 and 2 land on rows 0 and 1, and the clip cuts off the next one.
    PixelOps::blitBitmapToSection(*bitmap, Rect(0, 3, 0, 3), section, Point{3, -1}, 255, Rect(0, 5, 0, 1));
    // Without has-alpha the words are copied; only rows 0..1 and columns 3..5.
    EXPECT_EQ(section.pixel(3, 0), 0x80FFFFFFu);
    EXPECT_EQ(section.pixel(5, 1), 0x80FFFFFFu);
    EXPECT_EQ(section.pixel(2, 0), 0xFF000000u);
    EXPECT_EQ(section.pixel(3, 2), 0xFF000000u);
    bitmap->setHasAlpha(true);
    // No clip is given, so the section's own size must stop the bitmap's last row, which would
    // land on row 6.
    PixelOps::blitBitmapToSection(*bitmap, Rect(0, 3, 0, 3), section, Point{0, 3}, 255, std::nullopt);
    EXPECT_EQ(section.pixel(0, 3), UI::blendColors(0xFF000000u, 0x80FFFFFFu, 0x80));
    EXPECT_EQ(section.pixel(2, 5), UI::blendColors(0xFF000000u, 0x80FFFFFFu, 0x80));
}

TEST(PixelOpsContainers, ScalarSectionCopyUsesTheLayerRule) {
    UI::Native::DIBSection source, destination;
    source.create(Size{2, 1}, 1.0f);
    destination.create(Size{2, 1}, 1.0f);
    source.pixels()[0] = 0x40FFFFFFu;
    source.pixels()[1] = 0xC0FFFFFFu;
    destination.pixels()[0] = destination.pixels()[1] = 0x20000000u;
    PixelOps::blitSectionToSectionScalar(source, Point{0, 0}, Size{2, 1}, destination, Point{0, 0}, true, 255,
                                         std::nullopt);
    // Coverage 0x40 is below half, so the colours mix. At 0xC0 the source colour is taken whole
    // and the alpha becomes the larger of the two, 0xC0, where blendColors would give an opaque
    // result.
    EXPECT_EQ(destination.pixel(0, 0), UI::blendCoveragePixel(0x20000000u, 0x40FFFFFFu, 0x40));
    EXPECT_EQ(destination.pixel(1, 0), 0xC0FFFFFFu);
}

TEST(PixelOpsContainers, DitheredCopyRepeatsAndCopiesOpaquePictures) {
    const auto bitmap = UI::DIBits::create(Size{8, 8});
    std::mt19937 random(7);
    for (int i = 0; i < 64; ++i)
        bitmap->pixels()[i] = random();
    bitmap->setHasAlpha(true);
    // Each run starts from a fresh section with the same background and returns its pixels as a
    // copy, because the section ends with the call.
    const auto run = [&](std::uint8_t alpha) {
        UI::Native::DIBSection section;
        section.create(Size{8, 8}, 1.0f);
        std::fill_n(section.pixels(), 64, 0xFF336699u);
        PixelOps::blitBitmapDithered(*bitmap, Rect(0, 7, 0, 7), section, Point{0, 0}, alpha, std::nullopt);
        return std::vector<std::uint32_t>(section.pixels(), section.pixels() + 64);
    };
    const auto first = run(0);
    // Holds only if the dither pattern starts again on each call; state carried over between calls
    // would break it.
    EXPECT_EQ(first, run(0));
    // The dither moves some channel by one against the plain blend.
    int differences = 0;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s = bitmap->pixels()[i];
        differences += first[i] != UI::blendColors(0xFF336699u, s, s >> 24);
    }
    EXPECT_GT(differences, 0);
    bitmap->setHasAlpha(false);
    // Without has-alpha the words arrive unchanged, neither dithered nor blended. Alpha 0 does not
    // hide the picture here.
    const auto copied = run(0);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), bitmap->pixels()));
}

} // namespace
