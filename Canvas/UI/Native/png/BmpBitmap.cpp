/*
 * Sizes the float planes and their row tables as pairs, because the row pointers aim into the
 * plane's storage: laying out or emptying a plane redoes its table in the same step.
 */
#include "Canvas/UI/Native/png/BmpBitmap.h"

#include <cstddef>

namespace UI::Bmp {

namespace {

void layOut(std::vector<float>& plane, std::vector<float*>& rows, std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying, since a 65536 x 65536 product would wrap to 0 in 32 bits.
    plane.assign(std::size_t(width) * height, 0.0f);
    rows.resize(height);
    for (std::uint32_t r = 0; r < height; ++r)
        rows[r] = plane.data() + std::size_t(r) * width;
}

void empty(std::vector<float>& plane, std::vector<float*>& rows) {
    plane.clear();
    plane.shrink_to_fit();
    rows.clear();
}

} // namespace

Bitmap::Bitmap(std::uint32_t width, std::uint32_t height) {
    resize(width, height, false);
}

Bitmap::~Bitmap() = default;

void Bitmap::resize(std::uint32_t width, std::uint32_t height, bool withAlpha) {
    // A matching call keeps the samples; past this check every plane laid out is zeroed, even if
    // just the alpha plane was added.
    if (width == m_width && height == m_height && withAlpha == hasAlphaPlane() &&
        !m_redRows.empty() == (width && height))
        return;
    m_width = width;
    m_height = height;
    if (width == 0 || height == 0) {
        empty(m_red, m_redRows);
        empty(m_green, m_greenRows);
        empty(m_blue, m_blueRows);
        empty(m_alpha, m_alphaRows);
        return;
    }
    layOut(m_red, m_redRows, width, height);
    layOut(m_green, m_greenRows, width, height);
    layOut(m_blue, m_blueRows, width, height);
    if (withAlpha)
        layOut(m_alpha, m_alphaRows, width, height);
    else
        empty(m_alpha, m_alphaRows);
}

} // namespace UI::Bmp
