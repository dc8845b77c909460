/*
 * Creates, copies and recolours 32-bit bitmaps held in shared word arrays. Pixel access goes
 * through the bare pointer m_pixels, so whatever replaces m_storage must reset that pointer in the
 * same step.
 */
#include "Canvas/UI/DIBits.h"

#include "Canvas/UI/PixelGeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace UI {

namespace {

// Every bitmap owns at least one word, so pixels() is never null.
std::shared_ptr<std::uint32_t[]> allocateWords(std::uint64_t count) {
    // Compares by division, so the byte count cannot overflow before it is checked.
    if (count > std::uint64_t(PTRDIFF_MAX) / sizeof(std::uint32_t))
        throw std::bad_alloc();
    // The trailing parentheses zero the words, which is what gives a bitmap without a fill colour
    // its 0 pixels.
    return std::shared_ptr<std::uint32_t[]>(new std::uint32_t[std::max<std::uint64_t>(count, 1)]());
}

} // namespace

std::shared_ptr<DIBits> DIBits::create(Size size, checked_value<std::uint32_t> fill) {
    return std::make_shared<DIBits>(Private{}, size, fill);
}

DIBits::DIBits(Private, Size size, checked_value<std::uint32_t> fill) {
    // One negative side makes both invalid: 5 x -1 is stored as -1 x -1.
    if (size.width < 0 || size.height < 0)
        size = Size{-1, -1};
    m_width = size.width;
    m_height = size.height;
    m_stride = size.width;
    const std::uint64_t count = pixelWordCount(m_width, m_height);
    m_storage = allocateWords(count);
    m_pixels = m_storage.get();
    if (fill.valid)
        std::fill_n(m_pixels, count, fill.value);
}

DIBits::DIBits(const DIBits& other)
    : m_stride(other.m_stride)
    , m_width(other.m_width)
    , m_height(other.m_height)
    , m_hasAlpha(other.m_hasAlpha)
    , m_scale(other.m_scale) {
    // Counted by stride, not width, because row() steps by stride and the copy keeps the same
    // stride.
    const std::uint64_t count = pixelWordCount(m_stride, m_height);
    m_storage = allocateWords(count);
    m_pixels = m_storage.get();
    if (count != 0)
        std::memcpy(m_pixels, other.m_pixels, count * sizeof(std::uint32_t));
}

std::shared_ptr<DIBits> DIBits::clone() const {
    return std::make_shared<DIBits>(*this);
}

void DIBits::adoptPixels(std::unique_ptr<std::uint32_t[]> pixels) {
    if (!pixels)
        return;
    m_storage = std::shared_ptr<std::uint32_t[]>(pixels.release());
    m_pixels = m_storage.get();
}

Rect DIBits::bounds() const {
    // The edges are inclusive: a 10 x 4 bitmap gives (0, 9, 0, 3).
    return Rect(0, m_width - 1, 0, m_height - 1);
}

Rect DIBits::logicalBounds() const {
    return Rect(0, roundHalfAway(logicalWidth()) - 1, 0, roundHalfAway(logicalHeight()) - 1);
}

void DIBits::tint(std::uint32_t color, bool scaleByColorAlpha) {
    // The constant is about 1 / 255, so a colour alpha of 128 gives a factor near 0.502.
    const float factor = scaleByColorAlpha ? float(color >> 24) * 0.003921569f : 1.0f;
    const std::uint32_t rgb = color & 0x00FFFFFFu;
    for (int y = 0; y < m_height; ++y) {
        std::uint32_t* p = row(y);
        for (int x = 0; x < m_width; ++x) {
            // With that factor a pixel alpha of 200 becomes 100.39 and is cut to 100; the min
            // below keeps the result within eight bits before the shift.
            const auto alpha = static_cast<std::uint32_t>(float(p[x] >> 24) * factor);
            p[x] = (std::min<std::uint32_t>(alpha, 255u) << 24) | rgb;
        }
    }
}

} // namespace UI
