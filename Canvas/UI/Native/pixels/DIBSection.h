#pragma once

#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/noncopyable.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace UI::Native {

// The pixel buffer behind a memory draw context: width x height 32-bit
// pixels (0xAARRGGBB, bytes B, G, R, A in memory, rows from the top, stride
// = width) in one 64-byte aligned heap block, with the display scale factor
// it was made for. "No pixels" is a null block: a section that was never
// created, had a size without pixels, or whose allocation failed. Presenting
// it to a native window is the presentation back end's job.
//
// Shared through std::shared_ptr by its draw context and whoever holds the
// context's bitmap; used on the user-interface thread only.
class DIBSection : noncopyable {
public:
    // Where the pixels come from: 64-byte aligned bytes or null. Tests hand
    // in one that fails.
    using Allocator = void* (*)(std::size_t bytes) noexcept;

    // Size (-1, -1), scale 1.0, no pixels.
    DIBSection() = default;
    ~DIBSection();

    // Drops the old pixels and makes width x height new ones, uninitialised
    // (the owner fills them). A size without pixels (a side not positive), a
    // byte count beyond the address space or a failed allocation leaves the
    // section without pixels; size and scale are stored either way.
    void create(Size pixelSize, float scale, Allocator allocate = nullptr);
    // Frees the pixels.
    void releaseBitmap();

    bool hasPixels() const { return m_pixels != nullptr; }
    std::uint32_t* pixels() { return m_pixels.get(); }
    const std::uint32_t* pixels() const { return m_pixels.get(); }
    std::uint32_t* row(int y) { return m_pixels.get() + std::int64_t(y) * m_stride; }
    const std::uint32_t* row(int y) const { return m_pixels.get() + std::int64_t(y) * m_stride; }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }

    Size size() const { return m_size; }
    int width() const { return m_size.width; }
    int height() const { return m_size.height; }
    int stride() const { return m_stride; }
    float scaleFactor() const { return m_scale; }
    // (0, width - 1, 0, height - 1); empty without pixels.
    Rect bounds() const;

private:
    struct FreeAligned {
        void operator()(std::uint32_t* block) const noexcept;
    };

    Size m_size{-1, -1};
    float m_scale = 1.0f;
    std::unique_ptr<std::uint32_t, FreeAligned> m_pixels;
    int m_stride = 0;
};

} // namespace UI::Native
