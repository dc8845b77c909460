#pragma once

#include "Canvas/UI/Widgets/popups/ToolTip.h"

namespace UI {

// The plain tool tip the standard creators make: a black frame, a light
// yellow fill and the lines in dark grey, 4 pixels in from the left and 2
// from the top, each line the font's height plus 2 below the last. A
// top-level window of its frame.
//
// User-interface thread only.
class SimpleToolTip : public ToolTip {
public:
    static constexpr std::uint32_t kFrameColor = 0xFF000000u;
    static constexpr std::uint32_t kFillColor = 0xFFFFFFE0u;
    static constexpr std::uint32_t kTextColor = 0xFF202020u;

    explicit SimpleToolTip(Frame& frame);

    void layout() override;
    void draw(DrawContext& dc) override;
};

} // namespace UI
