/*
 * Turns two colour properties into a list of band colours that draw paints. A change to either
 * property re-reads that colour and then recomputes the list, while layout and size changes go
 * through refresh, which also repaints. The list is kept between draws, so painting does no
 * interpolation.
 */
#include "Canvas/UI/Tamsel/backgrounds/GradientBackground.h"

#include "Canvas/UI/Tamsel/pictures/GradientBands.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

const char* const kGradientStart = "Color Gradient Start";
const char* const kGradientEnd = "Color Gradient End";
// Not zero despite its zero alpha byte, so it counts as a set colour.
const std::uint32_t kDefaultGradientColor = 0x00DFDFDFu;

} // namespace

GradientBackground::GradientBackground(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name)
    , m_bands(GradientBands::hueSweep()) {
    addStyleClass("GradientBackground");
    watchStyledProperty<unsigned int>(*this, kGradientStart, "Color", kDefaultGradientColor,
                                      &GradientBackground::startChanged);
    m_start = getProperty<unsigned int>(kGradientStart).valueOr(0u);
    watchStyledProperty<unsigned int>(*this, kGradientEnd, "Color", kDefaultGradientColor,
                                      &GradientBackground::endChanged);
    m_end = getProperty<unsigned int>(kGradientEnd).valueOr(0u);
}

GradientBackground::~GradientBackground() = default;

void GradientBackground::startChanged() {
    m_start = getProperty<unsigned int>(kGradientStart).valueOr(0u);
    rebuild();
}

void GradientBackground::endChanged() {
    m_end = getProperty<unsigned int>(kGradientEnd).valueOr(0u);
    rebuild();
}

void GradientBackground::rebuild() {
    // Keeps the last bands, which are the constructor's hue sweep if no pair of colours was ever
    // complete.
    if (m_start == 0 || m_end == 0)
        return;
    // With the limit of 100, a height of 40 gives 40 bands and a height of 250 gives 100. A
    // negative height becomes 0 below, before the unsigned conversion could make it huge.
    const int rows = std::min(height(), int(GradientBands::kMaxBands));
    m_bands = GradientBands::interpolate(m_start, m_end, unsigned(std::max(rows, 0)));
}

void GradientBackground::refresh() {
    rebuild();
    invalidate();
}

void GradientBackground::draw(DrawContext& dc) {
    GradientBands::draw(dc, m_bands, width(), height(), drawAlpha());
}

} // namespace UI::Tamsel
