#pragma once

#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"

namespace UI::Tamsel {

// A horizontal progress bar inside the family's control background, 13
// high (locked): horizontal lines from a lighter tint of the window's
// "Color" at the top to the colour itself at the bottom, as long as the
// filled fraction asks. Hidden until shown.
//
// User-interface thread only.
class ProgressBar : public ControlBackground {
public:
    static constexpr int kHeight = 13;

    ProgressBar(Frame& frame, Window* parent, const String& name);
    ~ProgressBar() override;

    float progress() const { return m_progress; }
    bool isProgressVisible() const { return m_progressVisible; }
    // Each repaints when the value changes; the fraction is kept in 0..1.
    void setProgress(float progress);
    void setProgressVisible(bool visible);

    void draw(DrawContext& dc) override;

private:
    float m_progress = 0.0f;
    bool m_progressVisible = false;
};

} // namespace UI::Tamsel
