/*
 * Draws shapes, text and pictures into a pixel surface in memory and copies finished areas to a
 * window. A paint pass starts with resize, which sets surface, logical size and clip, goes on with
 * drawing calls and ends with present, which invalidates the logical size. Callers mostly give
 * logical coordinates; the origin is added first, then the scale applied, and the clip limits the
 * result. Plain pixel routines do most of the work, with AGGRenderer used for antialiased lines
 * and at scales other than 1. Diagnostics for drawn text are shared by the contexts of the
 * process.
 */
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/drawing/AGGRenderer.h"
#include "Canvas/UI/Native/pixels/BitmapScaling.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"
#include "Canvas/UI/Native/pixels/PixelOps.h"
#include "Canvas/UI/Native/pixels/SurfaceBlitter.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/text/FontTextPainter.h"
#include "Canvas/UI/Native/text/TextDrawDiagnostics.h"
#include "Canvas/UI/PixelGeometry.h"
#include "kvbase/util/Random.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace UI {

namespace {

// Set by any instance's wrapper on its thread and read by every paint pass
// of every user-interface thread.
struct Diagnostics {
    // Guards the pointer below, not the calls made on the watcher afterwards.
    std::mutex mutex;
    std::shared_ptr<TextDrawDiagnostics> watcher;
};

Diagnostics& diagnostics() {
    static Diagnostics instance;
    return instance;
}

// Returns a copy of the shared pointer, so the watcher stays alive for the caller even if another
// thread replaces it right after the lock is released.
std::shared_ptr<TextDrawDiagnostics> currentDiagnostics() {
    Diagnostics& shared = diagnostics();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.watcher;
}

// One painter, made on first use, serves each context that has not been given its own.
std::shared_ptr<TextPainter> fontPainter() {
    static const auto painter = std::make_shared<FontTextPainter>();
    return painter;
}

// Overwrites the colour's own alpha, so 0x00112233 and 0x80112233 both become 0xFF112233.
// Transparency travels in the separate alpha argument of the pixel routines.
constexpr std::uint32_t opaque(std::uint32_t color) {
    return color | 0xFF000000u;
}

// The counterpart for AGGRenderer, which reads alpha from the colour itself: 0xFF112233 with alpha
// 0x80 becomes 0x80112233.
constexpr std::uint32_t withAlpha(std::uint32_t color, std::uint8_t alpha) {
    return std::uint32_t(alpha) << 24 | (color & 0x00FFFFFFu);
}

// The sums are formed in 64 bits because a coordinate near the limit of int plus the origin could
// overflow, which is undefined for signed values.
Rect shifted(const Rect& r, Point by) {
    return Rect(saturatedInt(std::int64_t(r.left) + by.x), saturatedInt(std::int64_t(r.right) + by.x),
                saturatedInt(std::int64_t(r.top) + by.y), saturatedInt(std::int64_t(r.bottom) + by.y));
}

Point shifted(Point p, Point by) {
    return Point{saturatedInt(std::int64_t(p.x) + by.x), saturatedInt(std::int64_t(p.y) + by.y)};
}

// A frame may be any size its window is given, also by another program's
// event: the buffer behind it is never bigger than the screen.
Size pixelSizeFor(Size size, float scale) {
    // The bound is applied after scaling, since it concerns real pixels: a frame of 200 by 100 at
    // scale 2 is checked as 400 by 200.
    return boundedSurfaceSize(
        Size{roundHalfAway(float(size.width) * scale), roundHalfAway(float(size.height) * scale)});
}

} // namespace

MemoryDrawContext::MemoryDrawContext(String name, std::shared_ptr<Native::SurfaceBlitter> blitter)
    : DrawContext(std::move(name))
    , m_blitter(std::move(blitter))
    , m_textPainter(fontPainter()) {}

// The cached helper's callbacks hold a plain pointer to this context, so the context's share of it
// is given up while the surface and clip they read still exist.
MemoryDrawContext::~MemoryDrawContext() {
    m_renderHelper.reset();
}

bool MemoryDrawContext::hasPixels() const {
    return m_surface && m_surface->hasPixels();
}

float MemoryDrawContext::scaleFactor() const {
    return m_surface ? m_surface->scaleFactor() : 1.0f;
}

// Dereferences the surface, so callers must check hasPixels first.
Rect MemoryDrawContext::deviceClip() const {
    return m_clip.scaled(scaleFactor()).intersected(m_surface->bounds());
}

// The origin is in logical units and must be added before scaling: a left edge of 5 with an origin
// of 10 lands at 30 for scale 2, not at 20.
Rect MemoryDrawContext::deviceRect(const Rect& logical) const {
    return shifted(logical, m_origin).scaled(scaleFactor());
}

// Follows the same order as deviceRect, origin first and then scale, so points and rectangles stay
// aligned.
Point MemoryDrawContext::devicePoint(Point logical) const {
    const float scale = scaleFactor();
    return Point{roundHalfAway(float(std::int64_t(logical.x) + m_origin.x) * scale),
                 roundHalfAway(float(std::int64_t(logical.y) + m_origin.y) * scale)};
}

// An unchanged pixel size and scale keep the surface with its contents and its cached helper. Clip
// and logical size are set on each call, because present has invalidated the size and painting may
// have narrowed the clip.
void MemoryDrawContext::resize(Size size, float scale) {
    const Size pixels = pixelSizeFor(size, scale);
    if (!(hasPixels() && m_surface->size() == pixels && m_surface->scaleFactor() == scale))
        createBitmap(size, scale);
    // Edges are inclusive, so a width of 100 gives 0 to 99.
    m_clip = Rect(0, size.width - 1, 0, size.height - 1);
    m_logicalSize = size;
}

std::shared_ptr<Native::DIBSection> MemoryDrawContext::makeSurface(Size pixelSize, float scale) {
    auto surface = std::make_shared<Native::DIBSection>();
    surface->create(pixelSize, scale);
    return surface;
}

// The cached helper was built on the old surface's pixel pointer and must not outlive the change;
// the next AGGRenderer makes a new one. The new surface starts as opaque black.
void MemoryDrawContext::createBitmap(Size size, float scale) {
    m_surface = makeSurface(pixelSizeFor(size, scale), scale);
    m_renderHelper.reset();
    if (hasPixels())
        PixelOps::fillRectOpaque(m_surface->pixels(), m_surface->stride(), m_surface->bounds(),
                                 m_surface->bounds(), 0xFF000000u);
}

// The device passed in is ignored; one is acquired from the blitter for the whole batch and
// released after the last rectangle.
void MemoryDrawContext::present(const std::vector<Rect>& rects, Native::WindowHandle window,
                                Native::DeviceHandle) {
    if (hasPixels() && m_blitter) {
        const Native::DeviceHandle device = m_blitter->acquireDevice(window);
        for (const Rect& rect : rects)
            presentRect(rect, window, device);
        m_blitter->releaseDevice(window, device);
    }
    // Ends the paint pass, also when nothing could be copied. Until the next resize, setClipRect
    // cuts against the range 0 to -2 and so gives an empty clip.
    m_logicalSize = Size{-1, -1};
}

// Takes a logical rectangle. The destination is derived from the source after it was cut, so a
// part lost at the left or top moves both alike. A source starting at x = 20 with a present offset
// of 5 goes to x = 25.
void MemoryDrawContext::presentRect(const Rect& rect, Native::WindowHandle window,
                                    Native::DeviceHandle device) {
    if (!hasPixels() || !m_blitter)
        return;
    const Rect source = rect.scaled(scaleFactor()).intersected(m_surface->bounds());
    if (source.isEmpty())
        return;
    m_blitter->blit(device, window, *m_surface, source,
                    shifted(Point{source.left, source.top}, m_presentOffset), m_targetRect);
}

// Fills the whole surface with fully transparent black, whatever the clip is.
void MemoryDrawContext::clear() {
    if (hasPixels())
        PixelOps::fillRectOpaque(m_surface->pixels(), m_surface->stride(), m_surface->bounds(),
                                 m_surface->bounds(), 0u);
}

// The clip is relative to the frame, not to the current origin, and replaces the previous one
// instead of narrowing it.
void MemoryDrawContext::setClipRect(const Rect& clip) {
    m_clip = clip.intersected(Rect(0, m_logicalSize.width - 1, 0, m_logicalSize.height - 1));
}

// Modes other than Fill and Outline draw nothing.
void MemoryDrawContext::drawRect(const Rect& rect, DrawMode mode, std::uint32_t color, std::uint8_t alpha) {
    if (!hasPixels())
        return;
    if (mode == DrawMode::Fill)
        PixelOps::fillRect(m_surface->pixels(), m_surface->stride(), deviceClip(), deviceRect(rect),
                           opaque(color), alpha);
    else if (mode == DrawMode::Outline)
        PixelOps::frameRect(m_surface->pixels(), m_surface->stride(), deviceClip(), deviceRect(rect),
                            opaque(color), alpha);
}

void MemoryDrawContext::drawRoundRect(const Rect& rect, unsigned radius, DrawMode mode, std::uint32_t color,
                                      std::uint8_t alpha) {
    if (!hasPixels() || (mode != DrawMode::Fill && mode != DrawMode::Outline))
        return;
    if (scaleFactor() != 1.0f) {
        // The rectangle goes in unshifted, because the helper fetches the origin from this
        // context; adding it here too would count it twice.
        AGGRenderer painter(String(), *this);
        if (mode == DrawMode::Fill)
            painter.fillRoundedRect(rect, float(radius), withAlpha(color, alpha));
        else
            painter.strokeRoundedRect(rect, float(radius), 1.0f, withAlpha(color, alpha));
        return;
    }
    // A radius above the range of int would turn negative in the cast, so it is capped first.
    const int r = int(std::min<unsigned>(radius, unsigned(std::numeric_limits<int>::max())));
    // Shifting is enough here: at scale 1 logical units and device pixels are the same.
    PixelOps::roundRect(m_surface->pixels(), m_surface->stride(), deviceClip(), shifted(rect, m_origin), r,
                        mode == DrawMode::Fill, opaque(color), alpha);
}

void MemoryDrawContext::drawRoundRectOutline(const Rect& rect, int radius, int thickness, std::uint32_t color,
                                             std::uint8_t alpha) {
    if (!hasPixels())
        return;
    PixelOps::roundRectOutline(m_surface->pixels(), m_surface->stride(), deviceClip(), deviceRect(rect),
                               radius, thickness, opaque(color), alpha);
}

void MemoryDrawContext::drawLine(Point from, Point to, std::uint32_t color, bool antiAliased,
                                 std::uint8_t alpha) {
    if (!hasPixels())
        return;
    // The plain pixel line serves only scale 1; at other scales even a line without antialiasing
    // goes through the painter below.
    if (!antiAliased && scaleFactor() == 1.0f) {
        const Point a = shifted(from, m_origin), b = shifted(to, m_origin);
        PixelOps::drawLine(m_surface->pixels(), m_surface->stride(), deviceClip(), a.x, a.y, b.x, b.y,
                           opaque(color), alpha);
        return;
    }
    AGGRenderer painter(String(), *this);
    // Adding a half moves the ends from pixel corners to pixel centres. A horizontal line at y = 3
    // then runs along 3.5, and its width of 1 covers exactly 3 to 4 instead of half of two rows.
    painter.drawLine(float(from.x) + 0.5f, float(from.y) + 0.5f, float(to.x) + 0.5f, float(to.y) + 0.5f, 1.0f,
                     withAlpha(color, alpha));
}

// Lights every second pixel from first to last, both included. The fixed coordinate is x for a
// vertical line and y for a horizontal one.
void MemoryDrawContext::drawDottedLine(bool vertical, int fixed, int first, int last, std::uint32_t color,
                                       std::uint8_t alpha) {
    if (!hasPixels())
        return;
    if (scaleFactor() != 1.0f) {
        const float xs[2] = {float(vertical ? fixed : first), float(vertical ? fixed : last)};
        const float ys[2] = {float(vertical ? first : fixed), float(vertical ? last : fixed)};
        AGGRenderer painter(String(), *this);
        // Dash and gap are one logical unit each, so the dots grow with the scale.
        painter.strokeDashedPolyline(xs, ys, 2, withAlpha(color, alpha), 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, false);
        return;
    }
    const Rect clip = deviceClip();
    // Along the line and across it, in device pixels.
    const std::int64_t across = std::int64_t(fixed) + (vertical ? m_origin.x : m_origin.y);
    const std::int64_t acrossFirst = vertical ? clip.left : clip.top;
    const std::int64_t acrossLast = vertical ? clip.right : clip.bottom;
    // The loop below writes to the surface directly, so a line lying beside the clip must be left
    // out here.
    if (across < acrossFirst || across > acrossLast)
        return;
    const std::int64_t alongOrigin = vertical ? m_origin.y : m_origin.x;
    const std::int64_t clipFirst = vertical ? clip.top : clip.left;
    const std::int64_t clipLast = vertical ? clip.bottom : clip.right;
    const std::int64_t unclamped = std::int64_t(first) + alongOrigin;
    // A long way outside the clip is skipped at once instead of stepped through. A line starting
    // at 3 with a clip from 6 lights 3, 5, 7; since 3 and 6 differ in their lowest bit, the start
    // moves on from 6 to 7. The bit test holds for negative starts as well.
    std::int64_t start = std::max(unclamped, clipFirst);
    const std::int64_t end = std::min(std::int64_t(last) + alongOrigin, clipLast);
    // Keep the phase of the unclamped line: its pixels stay lit, not their
    // neighbours.
    if (start != unclamped && ((unclamped ^ clipFirst) & 1) != 0)
        ++start;
    for (std::int64_t along = start; along <= end; along += 2) {
        const int x = int(vertical ? across : along), y = int(vertical ? along : across);
        std::uint32_t* p = m_surface->row(y) + x;
        *p = blendColors(*p, opaque(color), alpha);
    }
}

// One logical pixel becomes a square block of device pixels, 2 by 2 at scale 2. A scale that
// rounds to 0 draws nothing.
void MemoryDrawContext::drawPixel(Point point, std::uint32_t color, std::uint8_t alpha) {
    if (!hasPixels() || alpha == 0)
        return;
    const Point at = devicePoint(point);
    const int block = std::max(roundHalfAway(scaleFactor()), 0);
    const Rect clip = deviceClip();
    // The counters are 64 bits wide so that a position near the limit of int plus the block size
    // cannot overflow.
    for (std::int64_t y = at.y; y < std::int64_t(at.y) + block; ++y)
        for (std::int64_t x = at.x; x < std::int64_t(at.x) + block; ++x) {
            // Each pixel is tested before its address is formed, since the clip is what keeps the
            // write inside the surface.
            if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom)
                continue;
            std::uint32_t* p = m_surface->row(int(y)) + x;
            *p = alpha == 255 ? opaque(color) : blendColors(*p, opaque(color), alpha);
        }
}

// Only the layout rectangle gets the origin here; drawTextAt decides for each axis whether the
// point needs it too.
void MemoryDrawContext::drawTextInRect(const Font& font, const Rect& layout, Point point, const String& text,
                                       std::uint32_t color, std::uint8_t alpha, int horizontalMode,
                                       int verticalMode) {
    drawTextAt(font, shifted(layout, m_origin), point, text, color, alpha, horizontalMode, verticalMode);
}

void MemoryDrawContext::drawText(const Font& font, Point point, const String& text, std::uint32_t color,
                                 std::uint8_t alpha) {
    drawTextAt(font, Rect(), point, text, color, alpha, 0, 0);
}

void MemoryDrawContext::drawTextAt(const Font& font, const Rect& layout, Point point, const String& text,
                                   std::uint32_t color, std::uint8_t alpha, int horizontalMode,
                                   int verticalMode) {
    if (!hasPixels())
        return;
    // In mode 1 the point is left without the origin on that axis, as the layout rectangle from
    // drawTextInRect already contains it. Plain drawText passes mode 0 for both axes, so its point
    // is moved on both.
    const Point at{saturatedInt(std::int64_t(point.x) + (horizontalMode == 1 ? 0 : m_origin.x)),
                   saturatedInt(std::int64_t(point.y) + (verticalMode == 1 ? 0 : m_origin.y))};
    const Rect bounds = m_textPainter->drawText(font, at, text, opaque(color), alpha, m_clip, *m_surface,
                                                horizontalMode, verticalMode, layout);
    // The shared pointer is fetched once and held through the calls below, so a change on another
    // thread cannot end the watcher in between.
    const std::shared_ptr<TextDrawDiagnostics> watcher = currentDiagnostics();
    if (bounds.isEmpty() || !watcher)
        return;
    watcher->textDrawn(text.length());
    if (!watcher->flashTextBounds())
        return;
    // The bounds are logical already: the flash covers exactly the text at
    // every scale factor.
    thread_local Util::Random random;
    // The bounds already include the origin, so it is set to zero before drawRect, which would
    // otherwise add it a second time.
    setClipRect(bounds);
    setOrigin(Point{0, 0});
    // Only the red byte varies, from 50 to 254, so successive flashes of the same text can be told
    // apart.
    drawRect(bounds, DrawMode::Fill, 0xFF000000u + (50u + random.next() % 205u) * 0x10000u, 255);
}

void MemoryDrawContext::drawImageRect(const Image& image, const Rect& source, Point point,
                                      std::uint8_t alpha) {
    // The image is passed as a function from scale to bitmap, so the bitmap is picked for the
    // scale that is asked for.
    drawImageBitmap([&image](float scale) { return image.bitmapForScale(scale); }, &source, point, alpha);
}

void MemoryDrawContext::drawImage(const Image& image, Point point, std::uint8_t alpha) {
    drawImageBitmap([&image](float scale) { return image.bitmapForScale(scale); }, nullptr, point, alpha);
}

void MemoryDrawContext::stretchInto(const std::uint32_t* pixels, int stride, int height, const Rect& source,
                                    Point point, std::uint8_t alpha) {
    // The source is cut to the picture first and the destination moves
    // with it, so nothing outside the picture is read.
    const Rect cut = source.intersected(Rect(0, stride - 1, 0, height - 1));
    if (cut.isEmpty())
        return;
    // When the source starts at -4 and is cut to 0, the destination moves right by 4 and the
    // remaining picture keeps its place.
    const Point moved = shifted(point, Point{saturatedInt(std::int64_t(cut.left) - source.left),
                                             saturatedInt(std::int64_t(cut.top) - source.top)});
    // The target has the size of the cut source in logical units, and deviceRect scales it: 10 by
    // 10 source pixels cover 20 by 20 at scale 2.
    const Rect target(moved.x, saturatedInt(std::int64_t(moved.x) + cut.width() - 1), moved.y,
                      saturatedInt(std::int64_t(moved.y) + cut.height() - 1));
    PixelOps::stretchBlitBlended(pixels, stride, height, cut, m_surface->pixels(), m_surface->stride(),
                                 m_surface->height(), deviceRect(target), deviceClip(), alpha,
                                 PixelOps::BoxAveraging);
}

void MemoryDrawContext::drawBitmap(const DIBits& bitmap, const Rect& source, Point point,
                                   std::uint8_t alpha) {
    if (!hasPixels())
        return;
    const float scale = scaleFactor();
    // A bitmap made for this scale is copied pixel for pixel, with the source rectangle scaled to
    // its pixels. Any other is resampled by stretchInto.
    if (bitmap.scaleFactor() == scale) {
        PixelOps::blitBitmapToSection(bitmap, source.scaled(scale), *m_surface, devicePoint(point), alpha,
                                      deviceClip());
        return;
    }
    if (bitmap.width() > 0 && bitmap.height() > 0)
        stretchInto(bitmap.pixels(), bitmap.stride(), bitmap.height(), source, point, alpha);
}

// When both contexts have the same scale the pixels are copied directly and blend is passed on.
// The stretched path has no such choice, since stretchInto blends by alpha.
void MemoryDrawContext::drawContext(const MemoryDrawContext& source, const Rect& sourceRect, Point point,
                                    bool blend, std::uint8_t alpha) {
    if (!hasPixels() || !source.hasPixels())
        return;
    const float scale = scaleFactor();
    const Native::DIBSection& from = *source.m_surface;
    if (source.scaleFactor() == scale) {
        const Rect s = sourceRect.scaled(scale);
        PixelOps::blitSectionToSection(from, Point{s.left, s.top},
                                       Size{saturatedInt(s.width()), saturatedInt(s.height())}, *m_surface,
                                       devicePoint(point), blend, alpha, deviceClip());
        return;
    }
    stretchInto(from.pixels(), from.stride(), from.height(), sourceRect, point, alpha);
}

void MemoryDrawContext::drawSection(const Native::DIBSection& section, const Rect& sourceRect, Point point,
                                    bool blend, std::uint8_t alpha) {
    if (!hasPixels())
        return;
    // The source rectangle is scaled by this context's factor, without asking the section for its
    // own, so the section is read as if it had the same scale.
    const Rect s = sourceRect.scaled(scaleFactor());
    PixelOps::blitSectionToSection(section, Point{s.left, s.top},
                                   Size{saturatedInt(s.width()), saturatedInt(s.height())}, *m_surface,
                                   devicePoint(point), blend, alpha, deviceClip());
}

// Works in raw pixels throughout: neither the source rectangle, the point nor the clip is scaled,
// unlike in drawContext. The origin is still added.
void MemoryDrawContext::copyContext(const MemoryDrawContext& source, const Rect& sourceRect, Point point,
                                    bool blend, std::uint8_t alpha) {
    if (!hasPixels() || !source.hasPixels())
        return;
    PixelOps::blitSectionToSectionScalar(
        *source.m_surface, Point{sourceRect.left, sourceRect.top},
        Size{saturatedInt(sourceRect.width()), saturatedInt(sourceRect.height())}, *m_surface,
        shifted(point, m_origin), blend, alpha, m_clip.intersected(m_surface->bounds()));
}

// Like copyContext this applies no scale, so one bitmap pixel maps to one surface pixel.
void MemoryDrawContext::drawBitmapDithered(const DIBits& bitmap, const Rect& source, Point point,
                                           std::uint8_t alpha) {
    if (!hasPixels())
        return;
    PixelOps::blitBitmapDithered(bitmap, source, *m_surface, shifted(point, m_origin), alpha,
                                 m_clip.intersected(m_surface->bounds()));
}

// Source is in the bitmap's own pixels while target is logical and gets origin and scale, so the
// two rectangles together set the stretch.
void MemoryDrawContext::drawBitmapInterpolated(const DIBits& bitmap, const Rect& source, const Rect& target,
                                               std::uint8_t alpha, int interpolation) {
    if (!hasPixels() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return;
    PixelOps::stretchBlitBlended(bitmap.pixels(), bitmap.stride(), bitmap.height(), source,
                                 m_surface->pixels(), m_surface->stride(), m_surface->height(),
                                 deviceRect(target), deviceClip(), alpha, interpolation);
}

void MemoryDrawContext::drawBitmapScaled(const DIBits& bitmap, const Rect& source, const Rect& target,
                                         std::uint8_t alpha) {
    drawBitmapInterpolated(bitmap, source, target, alpha, PixelOps::BoxAveraging);
}

// Gives an independent copy that later drawing does not change, or null without pixels.
std::shared_ptr<DIBits> MemoryDrawContext::snapshot() const {
    if (!hasPixels())
        return nullptr;
    auto copy = DIBits::create(m_surface->size());
    // A single copy covers all rows, so it relies on both pictures storing them without gaps.
    std::memcpy(copy->pixels(), m_surface->pixels(),
                pixelWordCount(m_surface->width(), m_surface->height()) * sizeof(std::uint32_t));
    // The copy carries the scale along, so drawBitmap on a context of equal scale takes the direct
    // path.
    copy->setScaleFactor(scaleFactor());
    return copy;
}

// Null brings back the shared default painter, so the pointer drawTextAt uses is not left empty.
void MemoryDrawContext::setTextPainter(std::shared_ptr<TextPainter> painter) {
    m_textPainter = painter ? std::move(painter) : fontPainter();
}

void MemoryDrawContext::setTextDrawDiagnostics(std::shared_ptr<TextDrawDiagnostics> watcher) {
    Diagnostics& shared = diagnostics();
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the old
    // watcher is released after the mutex. A watcher whose destructor asked for the diagnostics
    // would otherwise deadlock.
    std::shared_ptr<TextDrawDiagnostics> replaced;
    const std::lock_guard<std::mutex> lock(shared.mutex);
    // The old one goes after the lock: its end is none of the lock's business.
    replaced = std::exchange(shared.watcher, std::move(watcher));
}

} // namespace UI
