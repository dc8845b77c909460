#pragma once

#include "Canvas/UI/FocusIndicator.h"

#include <cstdint>

namespace UI::Tamsel {

// The family's focus mark, 2 pixels outside the focus window's focus
// rectangle on every side, in the palette's "FocusIndicatorColor" (opaque
// white without it; its top byte is the mark's alpha). The focus window's
// indicator style chooses the look: 0 draws brackets at the left and right
// edges, 1 two arrows pointing at the window's vertical middle from outside
// (visible where the frame does not clip the indicator), anything else
// nothing.
//
// User-interface thread only.
class FocusIndicator : public UI::FocusIndicator {
public:
    static constexpr std::uint32_t kFallbackColor = 0xFFFFFFFFu;

    FocusIndicator(Frame& frame, Window* parent);
    ~FocusIndicator() override;

    Rect adjustFocusRect(const Rect& rect) override;
    void draw(DrawContext& dc) override;
};

} // namespace UI::Tamsel
