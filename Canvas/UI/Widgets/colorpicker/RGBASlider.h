#pragma once

#include "Canvas/UI/Widgets/values/Slider.h"

#include <cstdint>

namespace UI {

// The slider of one colour channel of the colour picker: its track shows the
// picker's colour with the channel running from 0 at the left to 255 at the
// right (over a checkerboard for alpha), and a small triangle hanging from
// the top edge marks the position. Positions are pixels of the whole track
// (no room is kept for the knob). Everything else is Slider's.
//
// User-interface thread only.
class RGBASlider : public Slider {
public:
    // channel: 0 red, 1 green, 2 blue, 3 alpha; any other value shows the
    // base colour unchanged.
    RGBASlider(Frame& frame, Window* parent, const String& name, int channel);

    int channel() const { return m_channel; }
    std::uint32_t baseColor() const { return m_baseColor; }
    void setBaseColor(std::uint32_t color);
    // The base colour with the channel's byte at x's share of 255.
    std::uint32_t channelColor(int x) const;

    void draw(DrawContext& dc) override;
    void updateRange() override;
    std::pair<int, int> thumbExtents() override { return {1, 1}; }
    void inlineEditPlacement(int& width, Point& centre) override;
    int positionFromPoint(Point point, bool clamp) override;

private:
    int m_channel;
    std::uint32_t m_baseColor = 0xFF000000u;
};

} // namespace UI
