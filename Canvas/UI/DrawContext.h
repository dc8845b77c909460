#pragma once

#include "params/UI/Point.h"
#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace UI {

class Font;
class Image;
class DIBits;
class MemoryDrawContext;

namespace Native {
class DIBSection;
// The native window and device a picture is presented to. Opaque here: the
// presentation back end knows what they stand for (on X11 the window id and
// nothing for the device).
using WindowHandle = std::uintptr_t;
using DeviceHandle = std::uintptr_t;
} // namespace Native

// The one interface through which every window paints and through which a
// frame's finished picture reaches its native window. Positions and
// rectangles are logical pixels: an operation adds the origin, then
// multiplies by the scale factor (rounding half away from zero). The alpha
// byte of a colour argument is ignored unless an operation says otherwise;
// the separate alpha argument (0 transparent, 255 opaque) counts.
//
// The base implements only drawDottedLine (through drawPixel) and the
// helpers taking shared pointers; everything else belongs to an
// implementation.
//
// Threads: a draw context belongs to the user-interface thread that paints
// with it and takes no lock.
class DrawContext : noncopyable {
public:
    enum class DrawMode : int { Outline = 0, Fill = 1 };

    explicit DrawContext(String name);
    virtual ~DrawContext();

    const String& name() const { return name_; }

    // Makes the surface size x scale device pixels; the clip becomes the
    // whole surface and the origin is kept.
    virtual void resize(Size size, float scale) = 0;
    // Copies each rectangle to the native window; afterwards the logical
    // size is invalid until the next resize.
    virtual void present(const std::vector<Rect>& rects, Native::WindowHandle window,
                         Native::DeviceHandle device) = 0;
    virtual void presentRect(const Rect& rect, Native::WindowHandle window, Native::DeviceHandle device) = 0;
    virtual void clear() = 0;
    // An exact copy of the surface's pixels at this context's scale factor;
    // empty for a context that keeps no pixels in memory.
    virtual std::shared_ptr<DIBits> snapshot() const { return nullptr; }
    virtual Point presentOffset() const = 0;
    virtual void setPresentOffset(Point offset) = 0;
    virtual Rect clipRect() const = 0;
    // The rectangle intersected with the surface, not with the old clip.
    virtual void setClipRect(const Rect& clip) = 0;
    virtual void setUpdateRegion(const std::optional<Rect>& region) = 0;
    virtual Rect targetRect() const = 0;
    virtual void setTargetRect(const Rect& rect) = 0;
    virtual Point origin() const = 0;
    virtual void setOrigin(Point origin) = 0;
    // 1.0 while there is no surface.
    virtual float scaleFactor() const = 0;

    virtual void drawRect(const Rect& rect, DrawMode mode, std::uint32_t color, std::uint8_t alpha) = 0;
    virtual void drawRoundRect(const Rect& rect, unsigned radius, DrawMode mode, std::uint32_t color,
                               std::uint8_t alpha) = 0;
    virtual void drawRoundRectOutline(const Rect& rect, int radius, int thickness, std::uint32_t color,
                                      std::uint8_t alpha) = 0;
    virtual void drawLine(Point from, Point to, std::uint32_t color, bool antiAliased,
                          std::uint8_t alpha) = 0;
    // Lights every second pixel from `first` to `last` inclusive, at y (or x
    // when vertical) = fixed.
    virtual void drawDottedLine(bool vertical, int fixed, int first, int last, std::uint32_t color,
                                std::uint8_t alpha);
    virtual void drawPixel(Point point, std::uint32_t color, std::uint8_t alpha) = 0;
    // Horizontal mode 1 leaves the origin's x out of the point, vertical mode
    // 1 its y; the layout rectangle always moves with the origin.
    virtual void drawTextInRect(const Font& font, const Rect& layout, Point point, const String& text,
                                std::uint32_t color, std::uint8_t alpha, int horizontalMode,
                                int verticalMode) = 0;
    virtual void drawText(const Font& font, Point point, const String& text, std::uint32_t color,
                          std::uint8_t alpha) = 0;
    virtual void drawImageRect(const Image& image, const Rect& source, Point point, std::uint8_t alpha) = 0;
    virtual void drawImage(const Image& image, Point point, std::uint8_t alpha) = 0;
    virtual void drawContext(const MemoryDrawContext& source, const Rect& sourceRect, Point point, bool blend,
                             std::uint8_t alpha) = 0;
    virtual void drawSection(const Native::DIBSection& section, const Rect& sourceRect, Point point,
                             bool blend, std::uint8_t alpha) = 0;
    virtual void drawBitmap(const DIBits& bitmap, const Rect& source, Point point, std::uint8_t alpha) = 0;
    // Device pixels one to one, no scaling.
    virtual void copyContext(const MemoryDrawContext& source, const Rect& sourceRect, Point point, bool blend,
                             std::uint8_t alpha) = 0;
    virtual void drawBitmapDithered(const DIBits& bitmap, const Rect& source, Point point,
                                    std::uint8_t alpha) = 0;
    // interpolation: 0 box averaging, 1 bilinear. The source is in bitmap
    // pixels, the target logical.
    virtual void drawBitmapInterpolated(const DIBits& bitmap, const Rect& source, const Rect& target,
                                        std::uint8_t alpha, int interpolation) = 0;
    virtual void drawBitmapScaled(const DIBits& bitmap, const Rect& source, const Rect& target,
                                  std::uint8_t alpha) = 0;

    // Helpers that draw nothing for an empty pointer.
    void drawImage(const std::shared_ptr<const Image>& image, Point point, std::uint8_t alpha);
    void drawImageRect(const std::shared_ptr<const Image>& image, const Rect& source, Point point,
                       std::uint8_t alpha);
    void drawBitmapScaled(const std::shared_ptr<const DIBits>& bitmap, const Rect& source, const Rect& target,
                          std::uint8_t alpha);

protected:
    // The bitmap an image hands out for a scale factor, empty when it has
    // none: how an implementation lets the base pick an image's bitmap.
    using ImageBitmapLookup = std::function<std::shared_ptr<const DIBits>(float scale)>;

    // The rule every context draws images by: the image's bitmap at this
    // context's scale factor, else its bitmap at 1.0, else nothing; drawn
    // through drawBitmap, whole (its logical bounds) when source is null,
    // else that part.
    void drawImageBitmap(const ImageBitmapLookup& bitmapForScale, const Rect* source, Point point,
                         std::uint8_t alpha);

private:
    String name_;
};

} // namespace UI
