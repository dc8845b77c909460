#pragma once

#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

// A plain 32-bit bitmap in memory with a display scale factor: decoded
// images, pre-rendered text, snapshots of draw contexts and screenshots.
// Pixels are 0xAARRGGBB words (bytes B, G, R, A in memory), not
// premultiplied, rows from the top; the stride (pixels per row) equals the
// width for every bitmap made here. An invalid size is -1 x -1.
//
// Shared through std::shared_ptr; copies are deep (each copy owns its
// pixels). A bitmap is used by one thread at a time (the user-interface
// thread in this system) and takes no lock.
class DIBits {
    struct Private {};

public:
    // size.width x size.height pixels, every word set to the fill colour when
    // one is given and to 0 otherwise. A negative width or height makes the
    // invalid size with a one-word array. Has alpha false, scale 1.0. Throws
    // std::bad_alloc when the memory is not there.
    static std::shared_ptr<DIBits> create(Size size, checked_value<std::uint32_t> fill = {});

    DIBits(Private, Size size, checked_value<std::uint32_t> fill);
    DIBits(const DIBits& other);
    DIBits& operator=(const DIBits&) = delete;

    std::shared_ptr<DIBits> clone() const;

    // Takes ownership of an array of at least height x stride words and drops
    // the old one. A null array is ignored.
    void adoptPixels(std::unique_ptr<std::uint32_t[]> pixels);

    std::uint32_t* pixels() { return m_pixels; }
    const std::uint32_t* pixels() const { return m_pixels; }
    std::uint32_t* row(int y) { return m_pixels + std::int64_t(y) * m_stride; }
    const std::uint32_t* row(int y) const { return m_pixels + std::int64_t(y) * m_stride; }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }

    int stride() const { return m_stride; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Size size() const { return Size{m_width, m_height}; }

    bool hasAlpha() const { return m_hasAlpha; }
    void setHasAlpha(bool hasAlpha) { m_hasAlpha = hasAlpha; }

    float scaleFactor() const { return m_scale; }
    void setScaleFactor(float scale) { m_scale = scale; }

    // (0, width - 1, 0, height - 1).
    Rect bounds() const;
    // The size in logical pixels, width / scale and height / scale each
    // rounded half away from zero, as (0, w - 1, 0, h - 1).
    Rect logicalBounds() const;
    float logicalWidth() const { return float(m_width) / m_scale; }
    float logicalHeight() const { return float(m_height) / m_scale; }

    // Replaces red, green and blue of every pixel with the colour's and keeps
    // each pixel's alpha, multiplied by the colour's alpha / 255 (truncated)
    // when scaleByColorAlpha is set.
    void tint(std::uint32_t color, bool scaleByColorAlpha);

private:
    std::shared_ptr<std::uint32_t[]> m_storage;
    std::uint32_t* m_pixels = nullptr;
    int m_stride = 0;
    int m_width = -1;
    int m_height = -1;
    bool m_hasAlpha = false;
    float m_scale = 1.0f;
};

} // namespace UI
