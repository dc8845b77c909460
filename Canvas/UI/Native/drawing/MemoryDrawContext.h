#pragma once

#include "Canvas/UI/DrawContext.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>

namespace UI {

class DIBits;
class TextDrawDiagnostics;
class TextPainter;

namespace Native {
class DIBSection;
class SurfaceBlitter;
} // namespace Native

// The draw context of every frame and of off-screen pictures: it draws into
// a 32-bit pixel buffer (Native::DIBSection) at the display's scale factor
// with the software pixel routines, the stretch blit, the text painter and,
// for anti-aliased shapes at scale factors other than 1.0, the AGG painter;
// it presents rectangles of the picture through a SurfaceBlitter.
//
// The surface is made by the first resize and replaced only when the pixel
// size or the scale factor changes; a new one is opaque black. Its sides are
// bounded by the screen (surfaceSizeLimit, Canvas/UI/PixelGeometry.h): a
// larger logical size draws into the surface's part and clips the rest.
// Without pixels (before the first resize, or when the memory was not there)
// every drawing operation and every present does nothing.
//
// Threads: a context belongs to the user-interface thread that paints with
// it and takes no lock of its own. The text diagnostics and the default text
// painter are process-wide, shared by the contexts of every user-interface
// thread: the diagnostics may be replaced from any thread (behind a lock
// held only to copy the pointer), and the painter keeps no state.
class MemoryDrawContext : public DrawContext {
public:
    explicit MemoryDrawContext(String name, std::shared_ptr<Native::SurfaceBlitter> blitter = {});
    ~MemoryDrawContext() override;

    void resize(Size size, float scale) override;
    void present(const std::vector<Rect>& rects, Native::WindowHandle window,
                 Native::DeviceHandle device) override;
    // Copies the rectangle's device pixels (the logical rectangle scaled by
    // the scale factor, cut to the surface) to its position plus the
    // presentation offset.
    void presentRect(const Rect& rect, Native::WindowHandle window, Native::DeviceHandle device) override;
    void clear() override;
    Point presentOffset() const override { return m_presentOffset; }
    void setPresentOffset(Point offset) override { m_presentOffset = offset; }
    Rect clipRect() const override { return m_clip; }
    void setClipRect(const Rect& clip) override;
    void setUpdateRegion(const std::optional<Rect>& region) override { m_updateRegion = region; }
    const std::optional<Rect>& updateRegion() const { return m_updateRegion; }
    Rect targetRect() const override { return m_targetRect; }
    void setTargetRect(const Rect& rect) override { m_targetRect = rect; }
    Point origin() const override { return m_origin; }
    void setOrigin(Point origin) override { m_origin = origin; }
    float scaleFactor() const override;

    void drawRect(const Rect& rect, DrawMode mode, std::uint32_t color, std::uint8_t alpha) override;
    void drawRoundRect(const Rect& rect, unsigned radius, DrawMode mode, std::uint32_t color,
                       std::uint8_t alpha) override;
    void drawRoundRectOutline(const Rect& rect, int radius, int thickness, std::uint32_t color,
                              std::uint8_t alpha) override;
    void drawLine(Point from, Point to, std::uint32_t color, bool antiAliased, std::uint8_t alpha) override;
    void drawDottedLine(bool vertical, int fixed, int first, int last, std::uint32_t color,
                        std::uint8_t alpha) override;
    void drawPixel(Point point, std::uint32_t color, std::uint8_t alpha) override;
    void drawTextInRect(const Font& font, const Rect& layout, Point point, const String& text,
                        std::uint32_t color, std::uint8_t alpha, int horizontalMode,
                        int verticalMode) override;
    void drawText(const Font& font, Point point, const String& text, std::uint32_t color,
                  std::uint8_t alpha) override;
    void drawImageRect(const Image& image, const Rect& source, Point point, std::uint8_t alpha) override;
    void drawImage(const Image& image, Point point, std::uint8_t alpha) override;
    void drawContext(const MemoryDrawContext& source, const Rect& sourceRect, Point point, bool blend,
                     std::uint8_t alpha) override;
    void drawSection(const Native::DIBSection& section, const Rect& sourceRect, Point point, bool blend,
                     std::uint8_t alpha) override;
    void drawBitmap(const DIBits& bitmap, const Rect& source, Point point, std::uint8_t alpha) override;
    void copyContext(const MemoryDrawContext& source, const Rect& sourceRect, Point point, bool blend,
                     std::uint8_t alpha) override;
    void drawBitmapDithered(const DIBits& bitmap, const Rect& source, Point point,
                            std::uint8_t alpha) override;
    void drawBitmapInterpolated(const DIBits& bitmap, const Rect& source, const Rect& target,
                                std::uint8_t alpha, int interpolation) override;
    void drawBitmapScaled(const DIBits& bitmap, const Rect& source, const Rect& target,
                          std::uint8_t alpha) override;
    using DrawContext::drawBitmapScaled;
    using DrawContext::drawImage;
    using DrawContext::drawImageRect;

    // Makes a new surface of round(size x scale) pixels at that scale,
    // filled with opaque black, and drops the painter helper.
    virtual void createBitmap(Size size, float scale);

    // The surface (empty before the first resize).
    const std::shared_ptr<Native::DIBSection>& bitmap() const { return m_surface; }
    // An exact copy of the surface's pixels, alpha bytes included, at this
    // context's scale factor (has-alpha false); empty without pixels.
    std::shared_ptr<DIBits> snapshot() const override;
    // The logical size: (-1, -1) at construction and after every present.
    Size logicalSize() const { return m_logicalSize; }

    // The cached painter helper (a copy; empty when none).
    std::any renderHelper() const { return m_renderHelper; }
    void setRenderHelper(std::any helper) { m_renderHelper = std::move(helper); }

    // The painter texts go through: the font itself by default; tests that
    // need fixed metrics put FixedMetricsTextPainter in.
    void setTextPainter(std::shared_ptr<TextPainter> painter);
    static void setTextDrawDiagnostics(std::shared_ptr<TextDrawDiagnostics> diagnostics);

protected:
    // The new, unfilled surface for createBitmap; a back end that keeps its
    // pixels elsewhere makes its own.
    virtual std::shared_ptr<Native::DIBSection> makeSurface(Size pixelSize, float scale);

private:
    bool hasPixels() const;
    // The clip in device pixels, cut to the surface.
    Rect deviceClip() const;
    Rect deviceRect(const Rect& logical) const;
    Point devicePoint(Point logical) const;
    void drawTextAt(const Font& font, const Rect& layout, Point point, const String& text,
                    std::uint32_t color, std::uint8_t alpha, int horizontalMode, int verticalMode);
    void stretchInto(const std::uint32_t* pixels, int stride, int height, const Rect& source, Point point,
                     std::uint8_t alpha);

    std::shared_ptr<Native::DIBSection> m_surface;
    Size m_logicalSize{-1, -1};
    Rect m_clip;
    Rect m_targetRect;
    std::optional<Rect> m_updateRegion;
    Point m_origin;
    Point m_presentOffset;
    std::any m_renderHelper;
    std::shared_ptr<Native::SurfaceBlitter> m_blitter;
    std::shared_ptr<TextPainter> m_textPainter;
};

} // namespace UI
