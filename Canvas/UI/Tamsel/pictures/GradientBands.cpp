/*
 * Computes lists of opaque colours by walking through HSV and paints such a list as stacked
 * horizontal bands. The list and the painting are separate steps, so a caller can keep the colours
 * and draw them again at another height or alpha.
 */
#include "Canvas/UI/Tamsel/pictures/GradientBands.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Widgets/colorpicker/ColorPicker.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace UI::Tamsel::GradientBands {

namespace {

std::uint32_t opaqueFromHsv(double h, double s, double v) {
    const std::array<double, 3> rgb = ColorPicker::hsvToRgb(h, s, v);
    // Rounds to the nearest integer; the mask keeps a channel from spilling into its neighbour's
    // bits.
    const auto channel = [](double value) { return std::uint32_t(std::lround(value)) & 0xFFu; };
    return 0xFF000000u | channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

std::array<double, 3> hsvOf(std::uint32_t argb) {
    return ColorPicker::rgbToHsv(double((argb >> 16) & 0xFFu), double((argb >> 8) & 0xFFu), double(argb & 0xFFu));
}

} // namespace

std::vector<std::uint32_t> hueSweep() {
    std::vector<std::uint32_t> bands;
    bands.reserve(kMaxBands);
    // Dividing by kMaxBands - 1 makes the last hue exactly 1.0, so the sweep includes both ends.
    for (unsigned int i = 0; i < kMaxBands; ++i)
        bands.push_back(opaqueFromHsv(double(i) / double(kMaxBands - 1), 1.0, 1.0));
    return bands;
}

std::vector<std::uint32_t> interpolate(std::uint32_t start, std::uint32_t end, unsigned int count) {
    std::vector<std::uint32_t> bands;
    if (count == 0)
        return bands;
    const std::array<double, 3> from = hsvOf(start);
    const std::array<double, 3> to = hsvOf(end);
    bands.reserve(count);
    // A single band has no steps: it is the start colour.
    const double steps = count > 1 ? double(count - 1) : 1.0;
    for (unsigned int i = 0; i < count; ++i) {
        // With count 5, t takes 0, 0.25, 0.5, 0.75 and 1, so the last band lands on the end
        // colour.
        const double t = double(i) / steps;
        bands.push_back(opaqueFromHsv(from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]),
                                      from[2] + t * (to[2] - from[2])));
    }
    return bands;
}

void draw(DrawContext& dc, const std::vector<std::uint32_t>& bands, int width, int height, std::uint8_t alpha) {
    if (bands.empty())
        return;
    // The empty check above keeps this from dividing by zero. With 100 bands, height 250 gives 2
    // rows each and paints 200 rows; height 60 gives 1 row each, and bands from 60 on fall below
    // the window.
    const int band = std::max(height / int(bands.size()), 1);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const int top = band * int(i);
        dc.drawRect(Rect(0, width - 1, top, top + band - 1), DrawContext::DrawMode::Fill, bands[i], alpha);
    }
}

} // namespace UI::Tamsel::GradientBands
