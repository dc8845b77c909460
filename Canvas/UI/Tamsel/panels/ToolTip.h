#pragma once

#include "Canvas/UI/Widgets/popups/ToolTip.h"

#include <cstdint>

namespace UI::Tamsel {

// The family's tool tip: the standard tool-tip box in the palette's
// "ToolTipBorderColor", "TooltTipFillColor" and "ToolTipTextColor" (a
// colour the palette lacks is 0), read again whenever the toolkit refreshes
// colours. A top-level window of its frame named "ToolTip"; its owner sets
// the wrap width (setMaximumLineWidth with line breaking on) afterwards.
//
// User-interface thread only.
class ToolTip : public UI::ToolTip {
public:
    explicit ToolTip(Frame& frame);
    ~ToolTip() override;

    std::uint32_t borderColor() const { return m_borderColor; }
    std::uint32_t fillColor() const { return m_fillColor; }
    std::uint32_t textColor() const { return m_textColor; }

    void draw(DrawContext& dc) override;
    void colorsRefreshed() override;
    void layout() override;

private:
    std::uint32_t m_borderColor = 0;
    std::uint32_t m_fillColor = 0;
    std::uint32_t m_textColor = 0;
};

} // namespace UI::Tamsel
