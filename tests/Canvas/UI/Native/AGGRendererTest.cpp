/*
 * Checks the AGG shape renderer at the level of single pixels. The tests draw into a memory
 * context through a painter and read the words of its bitmap back, or call the helper's arithmetic
 * and the pixel blending directly with values worked out by hand. Painters on one context share a
 * helper, which holds the composite operation and the gamma, so settings pass from one painter to
 * the next until the surface is replaced.
 */
#include "Canvas/UI/Native/drawing/AGGRenderer.h"

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/AGGRenderHelper.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using UI::AGGCompositePixelFormat;
using UI::AGGRenderer;
using UI::AGGRenderHelperRGBA;
using UI::MemoryDrawContext;
using UI::Point;
using UI::Rect;
using UI::Size;

std::uint32_t pixelAt(const MemoryDrawContext& context, int x, int y) {
    return context.bitmap()->pixel(x, y);
}

// Overwrites the alpha too. A value of 0 gives a transparent surface, whereas a newly sized
// context starts as opaque black.
void fillSurface(MemoryDrawContext& context, std::uint32_t value) {
    const auto& surface = context.bitmap();
    std::fill_n(surface->pixels(), std::size_t(surface->width()) * surface->height(), value);
}

TEST(AGGRenderer, CirclesUseThirtyTwoStepsPlusTheRootOfTheRadius) {
    EXPECT_EQ(AGGRenderHelperRGBA::circleSteps(16.0f), 36u);
    EXPECT_EQ(AGGRenderHelperRGBA::circleSteps(0.0f), 32u);
    // The root of 6.25 is 2.5, which becomes 3; rounding half to even would give 34 steps.
    EXPECT_EQ(AGGRenderHelperRGBA::circleSteps(6.25f), 35u); // 2.5 rounds away from zero

    MemoryDrawContext context("circle");
    context.resize(Size{16, 16}, 1.0f);
    AGGRenderer painter("Test renderer", context);
    // A radius of 0 draws nothing, although circleSteps() still answers 32 for it.
    painter.fillCircle(8.0f, 8.0f, 0.0f, 0xFFFFFFFFu);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(pixelAt(context, x, y), 0xFF000000u);
    painter.fillCircle(8.0f, 8.0f, 4.0f, 0xFFFFFFFFu);
    // White over black gives 255 x 255 >> 8 = 254 in the colour channels.
    EXPECT_EQ(pixelAt(context, 8, 8), 0xFFFEFEFEu) << "src-over premultiplies by >> 8";
    EXPECT_EQ(pixelAt(context, 1, 1), 0xFF000000u);
}

TEST(AGGRenderer, ColoursReachMemoryInBlueGreenRedAlphaOrder) {
    MemoryDrawContext context("order");
    context.resize(Size{4, 4}, 1.0f);
    fillSurface(context, 0);
    AGGRenderer painter("order", context);
    painter.setCompositeOperation(AGGCompositePixelFormat::kStraightSourceOver);
    // The rectangle's edges are inclusive, so 0 to 3 covers the whole 4 x 4 surface and the pixel
    // read below is fully covered.
    painter.fillRoundedRect(Rect(0, 3, 0, 3), 0.0f, 0xFF102030u);
    const std::uint32_t word = pixelAt(context, 1, 1);
    unsigned char bytes[4];
    // Copying the word's bytes shows their order in memory: on a little-endian machine 0xFF102030
    // lies there as 30, 20, 10, FF.
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(bytes[0], 0x30);
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x10);
    EXPECT_EQ(bytes[3], 0xFF);
}

TEST(AGGRenderer, FittedDashFillsWholePeriods) {
    const auto dash = AGGRenderHelperRGBA::fittedDash(100.0f, 3.0f, 3.0f);
    // k = 16.67, rounded 17: 3 x 16.67 / 17.
    EXPECT_NEAR(dash.dash, 2.941f, 0.001f);
    EXPECT_NEAR(dash.gap, 2.941f, 0.001f);
    // The line holds a third of a period. That is raised to one before the division, so the dash
    // keeps its 3 units and does not shrink to 1.
    const auto shortLine = AGGRenderHelperRGBA::fittedDash(2.0f, 3.0f, 3.0f);
    EXPECT_FLOAT_EQ(shortLine.dash, 3.0f) << "fewer than one period counts as one";
}

TEST(AGGRenderer, ScaleAndOriginMapUserUnitsToDevicePixels) {
    MemoryDrawContext context("scaled");
    context.resize(Size{16, 8}, 2.0f);
    // The origin counts in user units and is scaled with the rest: (0 + 5) x 2 = 10 and (0 + 3) x
    // 2 = 6.
    context.setOrigin(Point{5, 3});
    AGGRenderer painter("line", context);
    painter.setCompositeOperation(AGGCompositePixelFormat::kStraightSourceOver);
    painter.drawLine(0.0f, 0.0f, 4.0f, 0.0f, 1.0f, 0xFFFFFFFFu);
    // Device (10, 6) to (18, 6), two device pixels wide: rows 5 and 6.
    for (int y = 3; y <= 8; ++y)
        for (int x = 8; x <= 20; ++x) {
            // The loops go beyond the line on each side, so ink that spills over its edges or ends
            // would be found.
            const bool lit = x >= 10 && x <= 17 && (y == 5 || y == 6);
            EXPECT_EQ(pixelAt(context, x, y), lit ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

TEST(AGGRenderer, StraightSourceOverOnTransparentTakesScaledAlpha) {
    MemoryDrawContext context("straight");
    context.resize(Size{4, 4}, 1.0f);
    fillSurface(context, 0);
    AGGRenderer first("first", context);
    first.setCompositeOperation(AGGCompositePixelFormat::kStraightSourceOver);
    // The next painter on the same context finds the operation in force.
    AGGRenderer second("second", context);
    EXPECT_EQ(second.helper(), first.helper());
    second.fillRoundedRect(Rect(0, 3, 0, 3), 0.0f, 0x80C08040u);
    // The colour arrives unchanged: straight alpha does not multiply it by the 0x80 that goes into
    // the alpha byte.
    EXPECT_EQ(pixelAt(context, 2, 2), 0x80C08040u);
    // Half a pixel of coverage: alpha round(128 x 255 / 255)... of the half.
    fillSurface(context, 0);
    const float xs[4] = {0.0f, 0.5f, 0.5f, 0.0f}, ys[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    second.fillPolygon(xs, ys, 4, 0xFFC08040u);
    const std::uint32_t half = pixelAt(context, 0, 0);
    // Half coverage may land one step to either side of 128. The colour channels must stay exact,
    // since coverage goes into the alpha alone.
    EXPECT_NEAR(double(half >> 24), 128.0, 1.0);
    EXPECT_EQ(half & 0x00FFFFFFu, 0x00C08040u);
}

TEST(AGGRenderer, StrokeGammaStaysForLaterShapes) {
    MemoryDrawContext context("gamma");
    context.resize(Size{8, 8}, 1.0f);
    AGGRenderer painter("gamma", context);
    painter.setCompositeOperation(AGGCompositePixelFormat::kStraightSourceOver);
    const float xs[4] = {0.0f, 0.5f, 0.5f, 0.0f}, ys[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    fillSurface(context, 0);
    painter.fillPolygon(xs, ys, 4, 0xFFFFFFFFu);
    // The alpha of the half-covered pixel is measured before the gamma changes, so the expected
    // value rests on what the rasteriser really gave.
    const std::uint32_t identity = pixelAt(context, 0, 0) >> 24;
    EXPECT_EQ(painter.helper()->gamma(), 1.0f);

    // The circle is drawn only for the gamma it leaves behind; the surface is cleared again before
    // the pixel is measured.
    painter.strokeCircle(5.0f, 5.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 0.8f);
    fillSurface(context, 0);
    painter.fillPolygon(xs, ys, 4, 0xFFFFFFFFu);
    // For an identity of 128 this is (128 / 255) to the power 0.8 = 0.576, times 255 = 146.9,
    // rounded to 147.
    const std::uint32_t expected = std::uint32_t(std::pow(double(identity) / 255.0, 0.8) * 255.0 + 0.5);
    EXPECT_EQ(pixelAt(context, 0, 0) >> 24, expected);
}

TEST(AGGRenderer, HelperGoesWithTheSurface) {
    MemoryDrawContext context("surface");
    EXPECT_FALSE(AGGRenderer("unbound", context).isBound()) << "no pixels yet";
    context.resize(Size{8, 8}, 1.0f);
    AGGRenderer before("before", context);
    ASSERT_TRUE(before.isBound());
    // Leaves a mark on the helper, by which the last check can tell a new one from the old.
    before.setCompositeOperation(12);
    // The same size keeps the surface and its helper. One more column further down replaces both,
    // and the operation starts again from its default.
    context.resize(Size{8, 8}, 1.0f);
    EXPECT_EQ(AGGRenderer("same", context).helper(), before.helper());
    context.resize(Size{9, 8}, 1.0f);
    AGGRenderer after("after", context);
    EXPECT_NE(after.helper(), before.helper());
    EXPECT_EQ(after.helper()->compositeOperation(), AGGCompositePixelFormat::kSourceOver);
}

// One pixel, bytes B, G, R, A, through an operation at a coverage.
struct OpCase {
    int operation;
    unsigned char destination[4];
    agg::rgba8 colour;
    agg::int8u cover;
    unsigned char expected[4];
};

TEST(AGGCompositePixelFormat, MinusAndContrastMatchTheirFormulas) {
    // The byte order matters when checking these by hand. In the first case blue is 50 - 19 = 31,
    // green 100 - 149 is held at 0 and red is 200 - 99 = 101; the alpha is 128 + 255 - 128 = 255.
    const OpCase cases[] = {
        // Minus on premultiplied values, source 100, 150, 20 -> 99, 149, 19:
        // D' = max(D - S, 0), Da' = Da + Sa - Sa.Da.
        {13, {50, 100, 200, 128}, agg::rgba8(100, 150, 20, 255), 255, {31, 0, 101, 255}},
        // At coverage 128 the source counts 128/255: 200 - 99 x 0.502 = 150.3,
        // 100 - 74.8 = 25.2, 50 - 9.5 = 40.5, alpha 0.502 + 0.502 - 0.252 = 191.75.
        {13, {50, 100, 200, 128}, agg::rgba8(100, 150, 20, 255), 128, {40, 25, 150, 192}},
        // Contrast, source 180, 60, 128 -> 179, 59, 127; half alphas 100 and 127:
        // R = (20 x (52 x 2 + 255) >> 8) + 100 = 128; G = (100 x 119 >> 8) + 100 = 146;
        // B = (-70 x 255 >> 8) + 100 = 30; alpha kept.
        {25, {30, 200, 120, 200}, agg::rgba8(180, 60, 128, 255), 255, {30, 146, 128, 200}},
        // Coverage 128 scales the source as (s x 128 + 255) >> 8: 90, 30, 64, alpha 128.
        {25, {30, 200, 120, 200}, agg::rgba8(180, 60, 128, 255), 128, {30, 173, 123, 200}},
        // Contrast limits the channels to the destination alpha.
        {25, {30, 200, 190, 200}, agg::rgba8(255, 60, 128, 255), 255, {30, 146, 200, 200}},
    };
    for (const OpCase& c : cases) {
        // blendPixel() writes its result over the destination, so the case's own bytes are copied
        // first.
        unsigned char p[4];
        std::memcpy(p, c.destination, 4);
        AGGCompositePixelFormat::blendPixel(c.operation, p, c.colour, c.cover);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(int(p[i]), int(c.expected[i]))
                << "operation " << c.operation << " cover " << int(c.cover) << " byte " << i;
    }
}

TEST(AGGCompositePixelFormat, BoostedAndUnknownOperations) {
    unsigned char p[4] = {10, 20, 30, 100};
    // u = 128, b = min(max(3 x 128 - 100, 128), 255) = 255: the source colour.
    AGGCompositePixelFormat::blendPixel(27, p, agg::rgba8(200, 150, 100, 128), 255);
    // Blue comes first in memory: (100 x 255 + 128) >> 8 = 100. Red gives 199 in the same way, and
    // the alpha becomes the source's 128.
    EXPECT_EQ(p[0], (10 * 0 + 100 * 255 + 128) >> 8);
    EXPECT_EQ(p[2], (30 * 0 + 200 * 255 + 128) >> 8);
    EXPECT_EQ(p[3], 128);
    unsigned char q[4] = {10, 20, 30, 100};
    // Neither 28 nor -1 names an operation, so both calls must leave the pixel as it was.
    AGGCompositePixelFormat::blendPixel(28, q, agg::rgba8(200, 150, 100, 255), 255);
    AGGCompositePixelFormat::blendPixel(-1, q, agg::rgba8(200, 150, 100, 255), 255);
    EXPECT_EQ(q[0], 10);
    EXPECT_EQ(q[3], 100);
}

TEST(AGGRenderer, StrokeGammaForSize) {
    // The flag decides the side of 1 on which the gamma lies. Both values fit an offset of 0.25
    // divided by the square of the size, with sizes below 1 counted as 1: 0.25 / 4 = 0.0625.
    EXPECT_FLOAT_EQ(UI::strokeGammaForSize(0.5f, true), 0.75f);
    EXPECT_FLOAT_EQ(UI::strokeGammaForSize(2.0f, false), 1.0625f);
}

} // namespace
