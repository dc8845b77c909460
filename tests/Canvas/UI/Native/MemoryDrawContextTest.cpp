#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"
#include "Canvas/UI/Native/pixels/SurfaceBlitter.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/text/FixedMetricsTextPainter.h"
#include "Canvas/UI/Native/text/TextDrawDiagnostics.h"
#include "Canvas/UI/PixelGeometry.h"

#include "support/FixedDesktopSize.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using UI::DIBits;
using UI::MemoryDrawContext;
using UI::Point;
using UI::Rect;
using UI::Size;
using Mode = UI::DrawContext::DrawMode;

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Fonts are opaque to the draw context: it hands them to its text painter,
// and the fixed-metrics painter these tests put in never looks at them.
const UI::Font& anyFont() {
    // No Font is ever constructed in this buffer, so the reference may be passed along but not
    // read through. It is static so that the reference outlives the call.
    alignas(std::max_align_t) static const unsigned char storage[64] = {};
    return *reinterpret_cast<const UI::Font*>(storage);
}

// Gathers the coordinates of the pixels that differ from the background in any of their 32 bits,
// the alpha byte included. The bitmap is dereferenced unchecked, so the context must have been
// resized. The default background is the opaque black a new surface starts with.
std::set<std::pair<int, int>> litPixels(const MemoryDrawContext& context, std::uint32_t background = kBlack) {
    std::set<std::pair<int, int>> lit;
    const auto& s = *context.bitmap();
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel(x, y) != background)
                lit.insert({x, y});
    return lit;
}

// Builds the expected set for litPixels, in device pixels and with both ends included: block(4, 5,
// 4, 5) is four pixels.
std::set<std::pair<int, int>> block(int left, int right, int top, int bottom) {
    std::set<std::pair<int, int>> pixels;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            pixels.insert({x, y});
    return pixels;
}

TEST(MemoryDrawContext, ResizeKeepsOrReplacesTheSurface) {
    MemoryDrawContext context("Test Memory DrawContext");
    EXPECT_EQ(context.scaleFactor(), 1.0f);
    EXPECT_EQ(context.bitmap(), nullptr);
    context.resize(Size{10, 5}, 1.5f);
    const auto first = context.bitmap();
    ASSERT_TRUE(first && first->hasPixels());
    EXPECT_EQ(first->size(), (Size{15, 8})); // 7.5 rounds up
    EXPECT_EQ(first->pixel(14, 7), kBlack);
    // A mark in the first pixel shows below whether a resize kept the old contents or started
    // afresh.
    first->pixels()[0] = kWhite;
    // The clip is in logical units: 10 by 5, although the surface is 15 by 8.
    EXPECT_EQ(context.clipRect(), Rect(0, 9, 0, 4));

    // The same size and scale again must keep both the surface and what is drawn on it.
    context.resize(Size{10, 5}, 1.5f);
    EXPECT_EQ(context.bitmap(), first);
    EXPECT_EQ(context.bitmap()->pixel(0, 0), kWhite);

    // A new scale alone is enough to replace the surface, and the new one starts black, without
    // the mark.
    context.resize(Size{10, 5}, 2.0f);
    EXPECT_NE(context.bitmap(), first);
    EXPECT_EQ(context.bitmap()->pixel(0, 0), kBlack);
    EXPECT_EQ(context.scaleFactor(), 2.0f);

    const auto second = context.bitmap();
    context.resize(Size{10, 4}, 2.0f);
    EXPECT_NE(context.bitmap(), second);
}

// After a present the logical size is -1 by -1, which turns any clip set next into an empty one.
// Drawing then changes nothing, although the bitmap can still be read. A resize to the very same
// size makes the context usable again, and the fill reaches all 8 * 8 = 64 pixels.
TEST(MemoryDrawContext, PresentInvalidatesTheSizeUntilTheNextResize) {
    MemoryDrawContext context("present");
    context.resize(Size{8, 8}, 1.0f);
    context.present({}, 0, 0);
    EXPECT_EQ(context.logicalSize(), (Size{-1, -1}));
    context.setClipRect(Rect(0, 7, 0, 7));
    EXPECT_TRUE(context.clipRect().isEmpty());
    context.drawRect(Rect(0, 7, 0, 7), Mode::Fill, kWhite, 255);
    EXPECT_TRUE(litPixels(context).empty());
    context.resize(Size{8, 8}, 1.0f);
    context.drawRect(Rect(0, 7, 0, 7), Mode::Fill, kWhite, 255);
    EXPECT_EQ(litPixels(context).size(), 64u);
}

TEST(MemoryDrawContext, ClipIsCutToTheSurfaceNotToTheOldClip) {
    MemoryDrawContext context("clip");
    context.resize(Size{8, 8}, 1.0f);
    context.setClipRect(Rect(2, 3, 2, 3));
    // Shares no row with the clip before it, so cutting it to that clip would leave nothing. Cut
    // to the 8 by 8 surface instead, it keeps columns 0 to 7 and rows 6 to 7.
    context.setClipRect(Rect(-5, 20, 6, 20));
    EXPECT_EQ(context.clipRect(), Rect(0, 7, 6, 7));
    // Lies wholly to the right of the surface, so the clip becomes empty and the fill below must
    // leave no trace.
    context.setClipRect(Rect(20, 30, 0, 7));
    context.drawRect(Rect(0, 7, 0, 7), Mode::Fill, kWhite, 255);
    EXPECT_TRUE(litPixels(context).empty());
}

// Draws the same shapes in two contexts with colours that differ only in their top byte. Opacity
// must come from the separate alpha argument alone, so the two surfaces have to match in each of
// their 16 * 16 = 256 pixels.
TEST(MemoryDrawContext, ColourAlphaBytesDoNotCount) {
    MemoryDrawContext a("a"), b("b");
    for (MemoryDrawContext* c : {&a, &b}) {
        c->resize(Size{16, 16}, 1.0f);
        const std::uint32_t colour = c == &a ? 0xFF3366CCu : 0x003366CCu;
        c->drawRect(Rect(0, 5, 0, 5), Mode::Fill, colour, 200);
        c->drawRect(Rect(8, 12, 0, 5), Mode::Outline, colour, 100);
        c->drawLine(Point{0, 8}, Point{15, 12}, colour, false, 150);
        c->drawPixel(Point{3, 14}, colour, 255);
        c->drawDottedLine(false, 15, 0, 15, colour, 90);
    }
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(a.bitmap()->pixels()[i], b.bitmap()->pixels()[i]) << i;
    // At full alpha the stored pixel is opaque, which proves that the two surfaces do not merely
    // agree on a wrong top byte.
    EXPECT_EQ(a.bitmap()->pixel(3, 14), 0xFF3366CCu);
}

TEST(MemoryDrawContext, DottedLineKeepsThePhaseOfTheUnclippedLine) {
    MemoryDrawContext context("dots");
    context.resize(Size{16, 4}, 1.0f);
    context.setClipRect(Rect(6, 15, 0, 3));
    // Runs along row 1 from x = 3 to 12, with dots at 3, 5, 7, 9 and 11. The clip starts at 6 and
    // leaves 7, 9 and 11; counting afresh from the clip's edge would light 6, 8, 10 and 12
    // instead.
    context.drawDottedLine(false, 1, 3, 12, kWhite, 255);
    EXPECT_EQ(litPixels(context), (std::set<std::pair<int, int>>{{7, 1}, {9, 1}, {11, 1}}));
    // Vertical, with the origin moving it.
    MemoryDrawContext column("column");
    column.resize(Size{4, 16}, 1.0f);
    column.setOrigin(Point{1, 2});
    // For a vertical line the first number is the column. Column 0 and rows 0, 2 and 4 move by the
    // origin (1, 2) to column 1 and rows 2, 4 and 6.
    column.drawDottedLine(true, 0, 0, 4, kWhite, 255);
    EXPECT_EQ(litPixels(column), (std::set<std::pair<int, int>>{{1, 2}, {1, 4}, {1, 6}}));
}

// The same outline call takes two forms. At scale 1 it fills a band as thick as the 4 passed in,
// and at scale 2 it draws a thin line, so a change to one form is not covered by the checks of the
// other.
TEST(MemoryDrawContext, RoundRectOutlineIsABandAtOneAndAStrokeAtTwo) {
    MemoryDrawContext one("one");
    one.resize(Size{20, 20}, 1.0f);
    one.drawRoundRect(Rect(0, 19, 0, 19), 4, Mode::Outline, kWhite, 255);
    // Four pixels thick along the sides, the middle untouched.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(one.bitmap()->pixel(x, 10), kWhite) << x;
    EXPECT_EQ(one.bitmap()->pixel(4, 10), kBlack);
    EXPECT_EQ(one.bitmap()->pixel(10, 10), kBlack);
    EXPECT_EQ(one.bitmap()->pixel(0, 0), kBlack) << "rounded outer corner";

    MemoryDrawContext two("two");
    two.resize(Size{20, 20}, 2.0f);
    two.drawRoundRect(Rect(2, 17, 2, 17), 4, Mode::Outline, kWhite, 255);
    // One logical unit: about two device pixels across at the middle of the
    // left side, nothing further in.
    int touched = 0;
    // Row 20 crosses both the left and the right side. Two pixels a side make the lower bound of
    // 4, and one more partly covered pixel a side makes the upper bound of 6.
    for (int x = 0; x < 40; ++x)
        touched += two.bitmap()->pixel(x, 20) != kBlack;
    EXPECT_GE(touched, 4);
    EXPECT_LE(touched, 6);
    EXPECT_EQ(two.bitmap()->pixel(20, 20), kBlack);
}

TEST(MemoryDrawContext, PixelsAreBlocksOfTheScale) {
    MemoryDrawContext context("pixel");
    context.resize(Size{4, 4}, 2.0f);
    context.setOrigin(Point{1, 0});
    // The origin is added before scaling: (1, 2) plus (1, 0) is (2, 2), which at scale 2 covers
    // device pixels 4 to 5 both ways.
    context.drawPixel(Point{1, 2}, kWhite, 255);
    EXPECT_EQ(litPixels(context), block(4, 5, 4, 5));
    // With alpha 0 nothing may be drawn, so the lit set stays as it was.
    context.drawPixel(Point{0, 0}, kWhite, 0);
    EXPECT_EQ(litPixels(context), block(4, 5, 4, 5));
}

// A bitmap of the context's own scale is copied byte for byte when its flag says it has no alpha,
// so even the 0x80 top byte arrives. When the scales differ the flag is not heeded: the pixels are
// stretched and blended by their own alpha.
TEST(MemoryDrawContext, BitmapOfAnotherScaleIsStretchedAndAlwaysBlended) {
    const auto bitmap = DIBits::create(Size{2, 2}, 0x80FFFFFFu); // has-alpha false
    MemoryDrawContext same("same"), other("other");
    same.resize(Size{4, 4}, 1.0f);
    other.resize(Size{4, 4}, 2.0f);
    same.drawBitmap(*bitmap, bitmap->bounds(), Point{0, 0}, 255);
    EXPECT_EQ(same.bitmap()->pixel(1, 1), 0x80FFFFFFu) << "copied: the flag says no alpha";
    other.drawBitmap(*bitmap, bitmap->bounds(), Point{1, 1}, 255);
    // Point (1, 1) becomes device pixel 2, and the 2 by 2 bitmap grows to 4 by 4, so it covers 2
    // to 5 both ways.
    EXPECT_EQ(litPixels(other), block(2, 5, 2, 5));
    EXPECT_EQ(other.bitmap()->pixel(3, 3), UI::blendStraightAlphaPixel(kBlack, 0x80FFFFFFu));
}

TEST(MemoryDrawContext, SourceBeyondTheBitmapIsCutAndTheTargetMovesAlong) {
    const auto bitmap = DIBits::create(Size{2, 2}, kWhite);
    MemoryDrawContext context("cut");
    context.resize(Size{8, 8}, 2.0f);
    // The source starts one pixel left of and above the bitmap: only the
    // bitmap's own pixels are read, drawn where they would have landed.
    context.drawBitmap(*bitmap, Rect(-1, 1, -1, 1), Point{0, 0}, 255);
    // Losing one column and one row moves the target from (0, 0) to (1, 1). At scale 2 the
    // remaining 2 by 2 pixels therefore cover 2 to 5.
    EXPECT_EQ(litPixels(context), block(2, 5, 2, 5));
}

TEST(MemoryDrawContext, ImagesFallBackToTheirScaleOneBitmap) {
    const auto bitmap = DIBits::create(Size{2, 1}, kWhite);
    const auto image = std::make_shared<UI::Image>(bitmap);
    MemoryDrawContext context("image");
    context.resize(Size{4, 4}, 2.0f);
    // A null image is accepted and draws nothing.
    context.drawImage(std::shared_ptr<const UI::Image>(), Point{0, 0}, 255);
    EXPECT_TRUE(litPixels(context).empty());
    context.drawImage(image, Point{1, 1}, 255);
    // The image has only a bitmap of scale 1, so its 2 by 1 pixels are stretched to 4 by 2,
    // starting at device pixel (2, 2).
    EXPECT_EQ(litPixels(context), block(2, 5, 2, 3));

    // An image with no bitmap at all draws nothing.
    MemoryDrawContext other("other");
    other.resize(Size{4, 4}, 2.0f);
    other.drawImage(std::make_shared<UI::Image>(std::shared_ptr<DIBits>()), Point{0, 0}, 255);
    EXPECT_TRUE(litPixels(other).empty());

    // At its own scale an image's bitmap is copied one to one.
    const auto sharp = DIBits::create(Size{4, 2}, kWhite);
    sharp->setScaleFactor(2.0f);
    // The source rectangle is in logical units: the single unit Rect(0, 0, 0, 0) is 2 by 2 pixels
    // of this bitmap. They land at logical (0, 1), which is device row 2.
    other.drawImageRect(std::make_shared<UI::Image>(sharp), Rect(0, 0, 0, 0), Point{0, 1}, 255);
    EXPECT_EQ(litPixels(other), block(0, 1, 2, 3));
}

TEST(MemoryDrawContext, ContextsCopyAtEqualScaleAndStretchOtherwise) {
    MemoryDrawContext source("source"), target("target"), scaled("scaled");
    source.resize(Size{2, 2}, 1.0f);
    source.drawRect(Rect(0, 1, 0, 1), Mode::Fill, kWhite, 255);
    target.resize(Size{6, 6}, 1.0f);
    // Both scales are 1, so the 2 by 2 source keeps its size and fills 3 to 4.
    target.drawContext(source, Rect(0, 1, 0, 1), Point{3, 3}, false, 255);
    EXPECT_EQ(litPixels(target), block(3, 4, 3, 4));
    scaled.resize(Size{6, 6}, 2.0f);
    // The source pixels double in size here: the target starts at 1 * 2 = 2 and is 4 pixels wide
    // and high.
    scaled.drawContext(source, Rect(0, 1, 0, 1), Point{1, 1}, false, 255);
    EXPECT_EQ(litPixels(scaled), block(2, 5, 2, 5));
    // copyContext is one to one in device pixels, origin added.
    MemoryDrawContext copy("copy");
    copy.resize(Size{6, 6}, 2.0f);
    copy.setOrigin(Point{1, 0});
    copy.copyContext(source, Rect(0, 1, 0, 1), Point{0, 0}, false, 255);
    // Neither the point nor the origin is scaled, so the copy starts at column 0 + 1 = 1. Logical
    // units would have put it at column 2 and made it 4 pixels wide.
    EXPECT_EQ(litPixels(copy), block(1, 2, 0, 1));
}

TEST(MemoryDrawContext, SnapshotCopiesEveryByte) {
    MemoryDrawContext context("snapshot");
    // There is nothing to copy before the first resize, and the result is null, not an empty
    // picture.
    EXPECT_EQ(context.snapshot(), nullptr);
    context.resize(Size{3, 2}, 1.5f);
    // A value with an odd top byte shows that the bytes are copied as they are, neither blended
    // nor made opaque.
    context.bitmap()->pixels()[1] = 0x12345678u;
    const auto picture = context.snapshot();
    ASSERT_TRUE(picture);
    // 3 * 1.5 = 4.5 rounds up to 5, and 2 * 1.5 is 3.
    EXPECT_EQ(picture->size(), (Size{5, 3}));
    EXPECT_EQ(picture->scaleFactor(), 1.5f);
    EXPECT_FALSE(picture->hasAlpha());
    EXPECT_EQ(picture->pixel(1, 0), 0x12345678u);
    EXPECT_EQ(picture->pixel(4, 2), kBlack);
    // Clearing writes 0, not the opaque black of a new surface. The picture has memory of its own
    // and keeps the old value.
    context.clear();
    EXPECT_EQ(context.bitmap()->pixel(1, 0), 0u);
    EXPECT_EQ(picture->pixel(1, 0), 0x12345678u);
}

// A surface whose memory never comes: the context keeps no pixels, and every
// drawing operation and every present is a no-op.
class StarvedContext : public MemoryDrawContext {
public:
    using MemoryDrawContext::MemoryDrawContext;
    // The byte count of each allocation asked for, in order.
    std::vector<std::size_t> requests;

protected:
    // Goes through the real create with an allocator that notes the byte count and returns null.
    // The surface object is still handed back, so the context has a bitmap, but one without
    // pixels.
    std::shared_ptr<UI::Native::DIBSection> makeSurface(Size pixelSize, float scale) override {
        auto surface = std::make_shared<UI::Native::DIBSection>();
        // The allocator captures nothing, so it finds this context through the static pointer,
        // which must be set before create runs.
        current = this;
        surface->create(pixelSize, scale, [](std::size_t bytes) noexcept -> void* {
            current->requests.push_back(bytes);
            return nullptr;
        });
        return surface;
    }

private:
    static inline StarvedContext* current = nullptr;
};

class RecordingBlitter : public UI::Native::SurfaceBlitter {
public:
    // Hands out the fixed device 77, so the recorded events show whether the blits and the release
    // use the device that was acquired.
    UI::Native::DeviceHandle acquireDevice(UI::Native::WindowHandle window) override {
        events.push_back("acquire " + std::to_string(window));
        return 77;
    }
    void releaseDevice(UI::Native::WindowHandle, UI::Native::DeviceHandle device) override {
        events.push_back("release " + std::to_string(device));
    }
    // Notes the device, the source in device pixels and the destination, and copies nothing. The
    // last rectangle is not recorded.
    void blit(UI::Native::DeviceHandle device, UI::Native::WindowHandle, const UI::Native::DIBSection&,
              const Rect& source, Point destination, const Rect&) override {
        events.push_back("blit " + std::to_string(device) + " " + source.toString().toStdString() + " to " +
                         std::to_string(destination.x) + "," + std::to_string(destination.y));
    }
    std::vector<std::string> events;
};

TEST(MemoryDrawContext, AFailedAllocationLeavesNoSurfaceAndDrawsNothing) {
    auto blitter = std::make_shared<RecordingBlitter>();
    StarvedContext context("starved", blitter);
    // Asked for 70000 x 70000 pixels without a known screen, the context
    // asks for the largest surface there is.
    context.resize(Size{70000, 70000}, 1.0f);
    ASSERT_EQ(context.requests.size(), 1u);
    // The cast comes first so that the whole product is computed as size_t and not as int.
    EXPECT_EQ(context.requests[0], std::size_t(UI::kMaxSurfaceSide) * UI::kMaxSurfaceSide * 4);
    ASSERT_TRUE(context.bitmap());
    EXPECT_FALSE(context.bitmap()->hasPixels());

    const auto bitmap = DIBits::create(Size{4, 4}, kWhite);
    // A context with real pixels, used below both as the source and as the target of the starved
    // one.
    MemoryDrawContext other("other");
    other.resize(Size{4, 4}, 1.0f);
    // From here each operation is called once or more on the surface without pixels. The areas lie
    // inside the size asked for, so a call that did not check for pixels would have something to
    // write.
    context.clear();
    context.drawRect(Rect(0, 9, 0, 9), Mode::Fill, kWhite, 128);
    context.drawRect(Rect(0, 9, 0, 9), Mode::Outline, kWhite, 255);
    context.drawRoundRect(Rect(0, 9, 0, 9), 3, Mode::Fill, kWhite, 255);
    context.drawRoundRectOutline(Rect(0, 9, 0, 9), 3, 1, kWhite, 255);
    context.drawLine(Point{0, 0}, Point{9, 5}, kWhite, true, 255);
    context.drawLine(Point{0, 0}, Point{9, 5}, kWhite, false, 255);
    context.drawDottedLine(false, 1, 0, 9, kWhite, 255);
    context.drawPixel(Point{1, 1}, kWhite, 255);
    context.drawText(anyFont(), Point{0, 0}, "text", kWhite, 255);
    context.drawBitmap(*bitmap, bitmap->bounds(), Point{0, 0}, 255);
    context.drawBitmapDithered(*bitmap, bitmap->bounds(), Point{0, 0}, 0);
    context.drawBitmapInterpolated(*bitmap, bitmap->bounds(), Rect(0, 9, 0, 9), 255, 1);
    context.drawContext(other, Rect(0, 3, 0, 3), Point{0, 0}, true, 255);
    context.copyContext(other, Rect(0, 3, 0, 3), Point{0, 0}, true, 255);
    // The other direction: here the source has no pixels to read.
    other.drawContext(context, Rect(0, 3, 0, 3), Point{0, 0}, true, 255);
    EXPECT_EQ(context.snapshot(), nullptr);
    // Not even a device is acquired, yet the logical size is invalidated just as after a present
    // that copied something.
    context.present({Rect(0, 9, 0, 9)}, 5, 0);
    EXPECT_TRUE(blitter->events.empty());
    EXPECT_EQ(context.logicalSize(), (Size{-1, -1}));
}

// However wide the desktop, no side of a surface passes kMaxSurfaceSide.
TEST(MemoryDrawContext, ADesktopWiderThanAnyScreenStillBoundsTheSurface) {
    const FixedDesktopSize desktop(40000, 100);
    StarvedContext context("starved");
    // The two sides are bounded separately: the width by kMaxSurfaceSide, the height by the
    // desktop's 100 rows.
    context.resize(Size{30000, 30000}, 1.0f);
    ASSERT_EQ(context.requests.size(), 1u);
    EXPECT_EQ(context.requests[0], std::size_t(UI::kMaxSurfaceSide) * 100 * 4);
}

// At 70000 x 70000 pixels the byte count needs 64 bits (it wraps to a small
// number in 32).
TEST(DIBSection, TheByteCountOfALargeSectionNeeds64Bits) {
    // Static so that the allocator can write to it without capturing anything.
    static std::size_t asked = 0;
    UI::Native::DIBSection section;
    section.create(Size{70000, 70000}, 1.0f, [](std::size_t bytes) noexcept -> void* {
        asked = bytes;
        return nullptr;
    });
    // The count is 19,600,000,000, while 32 bits end at 4,294,967,295. The section itself does not
    // cut the size down; that is done by the context.
    EXPECT_EQ(asked, std::size_t(70000) * 70000 * 4);
    EXPECT_FALSE(section.hasPixels());
    // The size is kept even though the allocation failed, so it does not tell whether there are
    // pixels; hasPixels does.
    EXPECT_EQ(section.size(), (Size{70000, 70000}));
}

TEST(MemoryDrawContext, PresentCopiesDeviceRectanglesThroughTheBlitter) {
    auto blitter = std::make_shared<RecordingBlitter>();
    MemoryDrawContext context("present", blitter);
    context.resize(Size{10, 10}, 2.0f);
    context.setPresentOffset(Point{3, 4});
    // At scale 2 the first rectangle becomes columns 2 to 5 and rows 2 to 3. The second would
    // reach column 41 and is cut at 19, the surface's last. The offset (3, 4) is added in device
    // pixels and to the destination only: (2, 2) goes to (5, 6) and (16, 18) to (19, 22). One
    // device serves both copies.
    context.present({Rect(1, 2, 1, 1), Rect(8, 20, 9, 9)}, 5, 0);
    EXPECT_EQ(blitter->events,
              (std::vector<std::string>{"acquire 5", "blit 77 [(2,2)-(5,3) 4x2] to 5,6",
                                        "blit 77 [(16,18)-(19,19) 4x2] to 19,22", "release 77"}));
}

// A frame may be given any size, also by another program's event: its
// surface is never bigger than the screen, and what lies beyond is clipped.
TEST(MemoryDrawContext, TheSurfaceStopsAtTheScreensSize) {
    const FixedDesktopSize desktop(64, 48);
    auto blitter = std::make_shared<RecordingBlitter>();
    MemoryDrawContext context("huge", blitter);
    context.resize(Size{100000, 100000}, 1.0f);
    ASSERT_TRUE(context.bitmap() && context.bitmap()->hasPixels());
    EXPECT_EQ(context.bitmap()->size(), (Size{64, 48}));
    // The logical size stays as asked; only the surface is cut, so callers can go on using the
    // frame's own coordinates.
    EXPECT_EQ(context.logicalSize(), (Size{100000, 100000}));
    // Starts inside the surface and ends far outside it, leaving columns 60 to 63 and rows 40 to
    // 47.
    context.drawRect(Rect(60, 99999, 40, 99999), Mode::Fill, kWhite, 255);
    EXPECT_EQ(litPixels(context), block(60, 63, 40, 47));
    context.present({Rect(0, 99999, 0, 99999)}, 5, 0);
    EXPECT_EQ(blitter->events,
              (std::vector<std::string>{"acquire 5", "blit 77 [(0,0)-(63,47) 64x48] to 0,0", "release 77"}));

    // The bound is in device pixels.
    context.resize(Size{40, 30}, 2.0f);
    // 40 by 30 at scale 2 would be 80 by 60 pixels, over the bound on both sides. Compared in
    // logical units it would have passed uncut.
    EXPECT_EQ(context.bitmap()->size(), (Size{64, 48}));
    context.resize(Size{20, 10}, 2.0f);
    EXPECT_EQ(context.bitmap()->size(), (Size{40, 20}));
}

// Records where texts were asked to go.
class RecordingPainter : public UI::TextPainter {
public:
    // Notes the point, box and colour as they arrive from the context, then lets the fixed-metrics
    // painter work out the rectangle to return.
    Rect drawText(const UI::Font& font, Point point, const String& text, std::uint32_t color,
                  std::uint8_t alpha, const Rect& clip, UI::Native::DIBSection& target, int h, int v,
                  const Rect& box) override {
        points.push_back(point);
        boxes.push_back(box);
        colours.push_back(color);
        return fixed.drawText(font, point, text, color, alpha, clip, target, h, v, box);
    }
    UI::FixedMetricsTextPainter fixed;
    std::vector<Point> points;
    std::vector<Rect> boxes;
    std::vector<std::uint32_t> colours;
};

class RecordingDiagnostics : public UI::TextDrawDiagnostics {
public:
    void textDrawn(std::size_t length) override { lengths.push_back(length); }
    // Asked while drawing, so a test can switch the flashing on between two texts.
    bool flashTextBounds() override { return flash; }
    std::vector<std::size_t> lengths;
    bool flash = false;
};

// The last two arguments of drawTextInRect are the horizontal and the vertical mode. A mode of 1
// keeps the origin out of the point on that axis: with origin (10, 20), point (1, 2) becomes (11,
// 22) for plain text, (1, 22) with the first mode set and (11, 2) with the second.
TEST(MemoryDrawContext, TextModesLeaveTheOriginOutOfTheirAxis) {
    auto painter = std::make_shared<RecordingPainter>();
    MemoryDrawContext context("text");
    context.setTextPainter(painter);
    context.resize(Size{100, 40}, 1.0f);
    context.setOrigin(Point{10, 20});
    context.drawText(anyFont(), Point{1, 2}, "abc", 0x00123456u, 255);
    context.drawTextInRect(anyFont(), Rect(0, 49, 0, 9), Point{1, 2}, "abc", kWhite, 255, 1, 0);
    context.drawTextInRect(anyFont(), Rect(0, 49, 0, 9), Point{1, 2}, "abc", kWhite, 255, 0, 1);
    EXPECT_EQ(painter->points, (std::vector<Point>{{11, 22}, {1, 22}, {11, 2}}));
    EXPECT_TRUE(painter->boxes[0].isEmpty());
    // The box moves by the origin on both axes whatever the modes: 0 to 49 becomes 10 to 59, and 0
    // to 9 becomes 20 to 29.
    EXPECT_EQ(painter->boxes[1], Rect(10, 59, 20, 29));
    // The top byte is made opaque before the painter sees the colour.
    EXPECT_EQ(painter->colours[0], 0xFF123456u);
}

TEST(MemoryDrawContext, TextDiagnosticsObserveAndFlashTheBounds) {
    auto watcher = std::make_shared<RecordingDiagnostics>();
    MemoryDrawContext::setTextDrawDiagnostics(watcher);
    MemoryDrawContext context("diagnostics");
    context.setTextPainter(std::make_shared<UI::FixedMetricsTextPainter>());
    context.resize(Size{40, 20}, 1.0f);
    // Empty text is not reported, so the list below holds just the length of "ab".
    context.drawText(anyFont(), Point{0, 0}, "", kWhite, 255);
    context.drawText(anyFont(), Point{2, 3}, "ab", kWhite, 255);
    EXPECT_EQ(watcher->lengths, (std::vector<std::size_t>{2}));
    EXPECT_TRUE(litPixels(context).empty()) << "the stand-in paints nothing";

    watcher->flash = true;
    context.setOrigin(Point{1, 1});
    context.drawText(anyFont(), Point{2, 3}, "ab", kWhite, 255);
    const int width = 2 * UI::FixedMetricsTextPainter::kAdvance;
    // The flash fills the rectangle the painter returned. It starts at (2, 3) plus the origin (1,
    // 1), which is (3, 4), and is two advances wide and one line high.
    EXPECT_EQ(litPixels(context),
              block(3, 3 + width - 1, 4, 4 + UI::FixedMetricsTextPainter::kLineHeight - 1));
    const std::uint32_t flash = context.bitmap()->pixel(3, 4);
    // The mask leaves out the red byte: the flash is opaque with no green or blue, and its red is
    // only held to a minimum of 50.
    EXPECT_EQ(flash & 0xFF00FFFFu, 0xFF000000u);
    EXPECT_GE((flash >> 16) & 0xFF, 50u);
    // Flashing leaves the origin at (0, 0), not at the (1, 1) set before the text was drawn.
    EXPECT_EQ(context.origin(), (Point{0, 0}));
    // The diagnostics are set for the class, not for one context, so they must be taken out again
    // or later tests would report to this watcher.
    MemoryDrawContext::setTextDrawDiagnostics(nullptr);
}

} // namespace
