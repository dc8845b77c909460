#pragma once

#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <vector>

namespace UI::Bmp {

// The planar picture the PNG writer takes: red, green, blue and an optional
// alpha plane of floats on a 0 .. 255 scale, each a contiguous row-major
// array of width x height values, reachable by rows through a row table.
// The alpha plane and its table exist only when the picture was sized with
// alpha. Not copied (the row tables point into the planes).
//
// Used by one thread at a time.
class Bitmap : noncopyable {
public:
    // No alpha plane.
    Bitmap(std::uint32_t width, std::uint32_t height);
    virtual ~Bitmap();

    // Nothing happens when the size and the presence of the alpha plane
    // already match; a width or height of 0 empties every plane.
    void resize(std::uint32_t width, std::uint32_t height, bool withAlpha);

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    bool hasAlphaPlane() const { return !m_alphaRows.empty(); }

    std::vector<float>& red() { return m_red; }
    std::vector<float>& green() { return m_green; }
    std::vector<float>& blue() { return m_blue; }
    std::vector<float>& alpha() { return m_alpha; }
    const std::vector<float>& red() const { return m_red; }
    const std::vector<float>& green() const { return m_green; }
    const std::vector<float>& blue() const { return m_blue; }
    const std::vector<float>& alpha() const { return m_alpha; }

    float* const* redRows() const { return m_redRows.data(); }
    float* const* greenRows() const { return m_greenRows.data(); }
    float* const* blueRows() const { return m_blueRows.data(); }
    float* const* alphaRows() const { return m_alphaRows.data(); }

private:
    std::vector<float*> m_redRows;
    std::vector<float*> m_greenRows;
    std::vector<float*> m_blueRows;
    std::vector<float*> m_alphaRows;
    std::vector<float> m_red;
    std::vector<float> m_green;
    std::vector<float> m_blue;
    std::vector<float> m_alpha;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
};

} // namespace UI::Bmp
