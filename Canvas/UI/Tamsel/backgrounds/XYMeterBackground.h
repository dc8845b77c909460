#pragma once

#include "Canvas/UI/Window.h"

#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

// The dark textured panel behind an XY meter: a 0xFF22252B field with the
// "Background Overlay Image" scaled over it at alpha 192, composed once per
// size, and a 0xFF1C1C1C line along its top and left edges. Its children
// are not drawn. An overlay the archive lacks leaves the plain field. The
// composed picture is at most the screen's size (surfaceSizeLimit); a panel
// bigger than that shows the plain field beyond it.
//
// User-interface thread only.
class XYMeterBackground : public Window {
public:
    static constexpr std::uint32_t kFieldColor = 0xFF22252Bu;
    static constexpr std::uint32_t kEdgeColor = 0xFF1C1C1Cu;
    static constexpr std::uint8_t kOverlayAlpha = 192;

    XYMeterBackground(Frame& frame, Window* parent, const String& name);
    ~XYMeterBackground() override;

    const std::shared_ptr<DIBits>& renderedBackground() const { return m_rendered; }

    void draw(DrawContext& dc) override;
    void geometryChanged() override;

private:
    void render();

    std::shared_ptr<DIBits> m_rendered;
};

} // namespace UI::Tamsel
