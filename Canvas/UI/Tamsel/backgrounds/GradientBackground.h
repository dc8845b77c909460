#pragma once

#include "Canvas/UI/Window.h"

#include <cstdint>
#include <vector>

namespace UI::Tamsel {

// A vertical colour gradient from "Color Gradient Start" (top) to "Color
// Gradient End" (bottom), one band per pixel row up to 100 bands. A colour
// of 0 counts as unset and freezes the bands. The bands are recomputed when
// a layout was applied, on every geometry change and when a colour changes.
// Children are not drawn.
//
// User-interface thread only.
class GradientBackground : public Window {
public:
    GradientBackground(Frame& frame, Window* parent, const String& name);
    ~GradientBackground() override;

    const std::vector<std::uint32_t>& bandColors() const { return m_bands; }
    std::uint32_t startColor() const { return m_start; }
    std::uint32_t endColor() const { return m_end; }

    void rebuild();
    // Rebuilds and repaints.
    void refresh();

    void layoutLoaded() override { refresh(); }
    void geometryChanged() override { refresh(); }
    void draw(DrawContext& dc) override;

private:
    void startChanged();
    void endChanged();

    std::vector<std::uint32_t> m_bands;
    std::uint32_t m_start = 0;
    std::uint32_t m_end = 0;
};

} // namespace UI::Tamsel
