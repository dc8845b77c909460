/*
 * Runs small images through the PixelOps stretch functions and compares the destination words with
 * hand-computed values, with the blend helpers or with a one-channel reference. Rectangles are
 * given as left, right, top, bottom with inclusive ends, so Rect(0, 3, 0, 0) is four columns of
 * one row. The parameterised suite repeats the comparison on random images, and the last test goes
 * through DIBits objects.
 */
#include "Canvas/UI/Native/pixels/BitmapScaling.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"

#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using PixelTest::Buffer;
using UI::Rect;
using UI::Size;
namespace PixelOps = UI::PixelOps;

// Opaque pixels whose blue channel carries the value under test.
std::uint32_t blue(std::uint32_t v) {
    return 0xFF000000u | v;
}

// Source positions are (x + 0.5) * 2 / 4 - 0.5. Positions outside the two columns take the edge
// pixel, so x = 0 yields 0 and x = 3 yields 255, while x = 1 mixes 0.75 * 0 + 0.25 * 255.
TEST(BitmapScaling, BilinearUpscaleSamplesAtShiftedCentres) {
    Buffer source(2, 1);
    source.at(0, 0) = blue(0);
    source.at(1, 0) = blue(255);
    Buffer out(4, 1);
    PixelOps::stretchBlit(source.data(), 2, 1, Rect(0, 1, 0, 0), out.data(), 4, 1, Rect(0, 3, 0, 0),
                          std::nullopt, false, 255, PixelOps::Bilinear);
    // x = 0 (from -0.25), 0.25, 0.75, 1.25: rint of 0, 63.75, 191.25, 255.
    EXPECT_EQ(out.at(0, 0), blue(0));
    EXPECT_EQ(out.at(1, 0), blue(64));
    EXPECT_EQ(out.at(2, 0), blue(191));
    EXPECT_EQ(out.at(3, 0), blue(255));
}

TEST(BitmapScaling, BoxAveragingUsesHalfPixelShiftedBoxes) {
    Buffer source(4, 1);
    // The values tell the box placements apart: unshifted pairs would give 15 and 115.5, but the
    // shifted boxes give 10 and (20 + 31) / 2 = 25.5. Column 3, with 200, enters neither result.
    const std::uint32_t values[4] = {10, 20, 31, 200};
    for (int i = 0; i < 4; ++i)
        source.at(i, 0) = blue(values[i]);
    Buffer out(2, 1);
    PixelOps::stretchBlit(source.data(), 4, 1, Rect(0, 3, 0, 0), out.data(), 2, 1, Rect(0, 1, 0, 0),
                          std::nullopt, false, 255, PixelOps::BoxAveraging);
    EXPECT_EQ(out.at(0, 0), blue(10)) << "column 0 alone";
    EXPECT_EQ(out.at(1, 0), blue(26)) << "columns 1 and 2: 25.5 rounds to even";
}

TEST(BitmapScaling, UnknownInterpolationDrawsNothing) {
    Buffer source(4, 4, 0xFFFFFFFFu);
    Buffer out(2, 2, 0xFF000000u);
    // The last argument matches no known mode. White source over a black destination makes even
    // one written pixel visible.
    PixelOps::stretchBlit(source.data(), 4, 4, Rect(0, 3, 0, 3), out.data(), 2, 2, Rect(0, 1, 0, 1),
                          std::nullopt, false, 255, 2);
    for (std::uint32_t w : out.words)
        EXPECT_EQ(w, 0xFF000000u);
}

TEST(BitmapScaling, SameSizeAtPartialAlphaBlendsWhateverTheFlag) {
    Buffer source(3, 1, 0x80FFFFFFu);
    // An alpha of 128 forces blending even with the flag off, so both rounds expect the same
    // pixel. The clip starts at column 1 and leaves column 0 black.
    for (bool blend : {false, true}) {
        Buffer out(3, 1, 0xFF000000u);
        PixelOps::stretchBlit(source.data(), 3, 1, Rect(0, 2, 0, 0), out.data(), 3, 1, Rect(0, 2, 0, 0),
                              Rect(1, 2, 0, 0), blend, 128, PixelOps::BoxAveraging);
        EXPECT_EQ(out.at(0, 0), 0xFF000000u) << "outside the clip";
        EXPECT_EQ(out.at(1, 0), UI::blendColors(0xFF000000u, 0x80FFFFFFu, UI::effectiveAlpha(0x80, 128)))
            << blend;
    }
}

TEST(BitmapScaling, BlendedStretchUsesStraightAlphaAtFullAlpha) {
    Buffer source(1, 1, 0x80FFFFFFu);
    // A half-transparent destination makes its own alpha take part in the result. The single
    // source pixel covers all four targets, so the far corner must show it too.
    Buffer out(2, 2, 0x80000000u);
    PixelOps::stretchBlitBlended(source.data(), 1, 1, Rect(0, 0, 0, 0), out.data(), 2, 2, Rect(0, 1, 0, 1),
                                 std::nullopt, 255, PixelOps::BoxAveraging);
    EXPECT_EQ(out.at(1, 1), UI::blendStraightAlphaPixel(0x80000000u, 0x80FFFFFFu));
}

TEST(BitmapScaling, DestinationPastTheBufferIsCutNotSqueezed) {
    // A 2 x 2 picture stretched to 8 x 8 at (-4, -4) in a 4 x 4 buffer shows
    // exactly the lower right quarter of the whole stretch.
    Buffer source(2, 2);
    source.at(0, 0) = blue(0);
    source.at(1, 0) = blue(80);
    source.at(0, 1) = blue(160);
    source.at(1, 1) = blue(240);
    for (int interpolation : {PixelOps::BoxAveraging, PixelOps::Bilinear}) {
        Buffer whole(8, 8);
        PixelOps::stretchBlit(source.data(), 2, 2, Rect(0, 1, 0, 1), whole.data(), 8, 8, Rect(0, 7, 0, 7),
                              std::nullopt, false, 255, interpolation);
        Buffer cut(4, 4);
        // The target still spans 8 columns and 8 rows, -4 to 3, so the scale stays at 2 / 8 and
        // pixel (0, 0) here matches (4, 4) of the whole stretch.
        PixelOps::stretchBlit(source.data(), 2, 2, Rect(0, 1, 0, 1), cut.data(), 4, 4, Rect(-4, 3, -4, 3),
                              std::nullopt, false, 255, interpolation);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(cut.at(x, y), whole.at(x + 4, y + 4)) << interpolation << " " << x << "," << y;
    }
}

TEST(BitmapScaling, SourcePastItsBottomIsClamped) {
    // The source rectangle claims 10 rows of a 2-row picture: only the two
    // rows are read (AddressSanitizer watches), stretched over the target.
    std::vector<std::uint32_t> source = {blue(10), blue(10), blue(90), blue(90)};
    // The expected image comes from a second call that names the two real rows. Scaling has to use
    // the clamped height, 2 rows to 4, not the claimed 10 to 4.
    Buffer clamped(2, 4), plain(2, 4);
    PixelOps::stretchBlit(source.data(), 2, 2, Rect(0, 1, 0, 9), clamped.data(), 2, 4, Rect(0, 1, 0, 3),
                          std::nullopt, false, 255, PixelOps::BoxAveraging);
    PixelOps::stretchBlit(source.data(), 2, 2, Rect(0, 1, 0, 1), plain.data(), 2, 4, Rect(0, 1, 0, 3),
                          std::nullopt, false, 255, PixelOps::BoxAveraging);
    EXPECT_EQ(clamped.words, plain.words);
}

struct StretchCase {
    int sourceWidth, sourceHeight, destinationWidth, destinationHeight;
    bool blend;
    std::uint8_t alpha;
    int interpolation;
};

class BitmapScalingVector : public testing::TestWithParam<StretchCase> {};

// The vector paths (four box averages per round, bilinear channels in one
// register) equal the one-channel reference bit for bit at every
// destination alignment.
TEST_P(BitmapScalingVector, EqualsReference) {
    const StretchCase c = GetParam();
    std::mt19937 random(99 + c.destinationWidth);
    Buffer source(c.sourceWidth, c.sourceHeight);
    source.randomise(random);
    for (int offset = 0; offset < 4; ++offset) {
        // The buffer is larger than the target: row 0 and at least one column on the right stay
        // outside it. Whole buffers are compared, so a stray write there shows up too. At offset 3
        // and width 17 the target is columns 3 to 19 of 21.
        Buffer vector(c.destinationWidth + 4, c.destinationHeight + 1);
        vector.randomise(random);
        // Copied after the random fill, because blending reads the old destination and both calls
        // need the same start.
        Buffer reference = vector;
        const Rect target(offset, offset + c.destinationWidth - 1, 1, c.destinationHeight);
        const Rect from(0, c.sourceWidth - 1, 0, c.sourceHeight - 1);
        PixelOps::stretchBlit(source.data(), source.stride, source.height, from, vector.data(), vector.stride,
                              vector.height, target, std::nullopt, c.blend, c.alpha, c.interpolation);
        PixelOps::stretchBlitReference(source.data(), source.stride, source.height, from, reference.data(),
                                       reference.stride, reference.height, target, std::nullopt, c.blend,
                                       c.alpha, c.interpolation);
        ASSERT_EQ(vector.words, reference.words) << "offset " << offset;
    }
}

// Destination widths such as 17 = 4 * 4 + 1 and 31 = 7 * 4 + 3 leave a remainder after groups of
// four, so row tails are tested as well as full groups.
INSTANTIATE_TEST_SUITE_P(Sizes, BitmapScalingVector,
                         testing::Values(StretchCase{40, 30, 17, 9, false, 255, PixelOps::BoxAveraging},
                                         StretchCase{40, 30, 17, 9, true, 255, PixelOps::BoxAveraging},
                                         StretchCase{13, 7, 31, 5, false, 255, PixelOps::BoxAveraging},
                                         StretchCase{64, 64, 21, 21, true, 100, PixelOps::BoxAveraging},
                                         StretchCase{7, 3, 5, 2, false, 0, PixelOps::BoxAveraging},
                                         StretchCase{13, 7, 31, 19, false, 255, PixelOps::Bilinear},
                                         StretchCase{5, 9, 23, 17, true, 255, PixelOps::Bilinear},
                                         StretchCase{40, 30, 17, 9, true, 77, PixelOps::Bilinear}));

TEST(BitmapScaling, CopyRectTakesHasAlphaAndCutsEachSide) {
    const auto source = UI::DIBits::create(Size{4, 4}, 0x80102030u);
    source->setHasAlpha(true);
    const auto destination = UI::DIBits::create(Size{2, 2}, 0xFF000000u);
    // Both rectangles reach outside their bitmaps: the source on the left, the target on the right
    // and bottom. The uniform source colour makes the expected pixel independent of how the cut
    // parts are scaled.
    PixelOps::copyRect(source.get(), Rect(-5, 3, 0, 3), destination.get(), Rect(0, 5, 0, 5),
                       PixelOps::Bilinear);
    EXPECT_TRUE(destination->hasAlpha());
    // Copied, not blended.
    EXPECT_EQ(destination->pixel(1, 1), 0x80102030u);
    // No assertion follows; the test passes if a missing source or destination is tolerated
    // without a crash.
    PixelOps::copyRect(nullptr, Rect(0, 1, 0, 1), destination.get(), Rect(0, 1, 0, 1), PixelOps::Bilinear);
    PixelOps::copyRect(source.get(), Rect(0, 1, 0, 1), nullptr, Rect(0, 1, 0, 1), PixelOps::Bilinear);
}

} // namespace
