/*
 * Allocates, replaces and frees one pixel block; the pointer and the stride change together, so a
 * stride of 0 goes with a null block.
 */
#include "Canvas/UI/Native/pixels/DIBSection.h"

#include "Canvas/UI/PixelGeometry.h"
#include "platform/AlignedMemory.h"

#include <cstdint>

namespace UI::Native {

void DIBSection::FreeAligned::operator()(std::uint32_t* block) const noexcept {
    Platform::freeAligned(block);
}

DIBSection::~DIBSection() = default;

void DIBSection::create(Size pixelSize, float scale, Allocator allocate) {
    m_pixels.reset();
    m_size = pixelSize;
    m_scale = scale;
    m_stride = 0;
    const std::uint64_t words = pixelWordCount(pixelSize.width, pixelSize.height);
    // The second test keeps words * 4 within the signed pointer range, so the byte count below
    // cannot wrap to a small block.
    if (words == 0 || words > std::uint64_t(PTRDIFF_MAX) / sizeof(std::uint32_t))
        return;
    void* block = (allocate ? allocate : Platform::allocateAligned)(words * sizeof(std::uint32_t));
    if (!block)
        return;
    m_pixels.reset(static_cast<std::uint32_t*>(block));
    m_stride = pixelSize.width;
}

void DIBSection::releaseBitmap() {
    m_pixels.reset();
    m_stride = 0;
}

Rect DIBSection::bounds() const {
    if (!m_pixels)
        return Rect();
    return Rect(0, m_size.width - 1, 0, m_size.height - 1);
}

} // namespace UI::Native
