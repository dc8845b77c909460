#pragma once

#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"

#include <cstdint>
#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

// The family's thin scroll bar: a capsule track drawn from archive pictures
// (only with "Should Draw Track") and a rounded thumb painted anti-aliased,
// without arrow buttons. Everything that scrolls is UI::ScrollBar's. The
// light variant is what the family gives every scroll view; the list box
// uses the dark one. With "Use Fixed Dimensions" (the default) the bar is
// 11 pixels thick. A picture the archive lacks counts as 0 x 0 and draws
// nothing.
//
// User-interface thread only.
class ScrollBar : public UI::ScrollBar {
public:
    enum Variant : int { Light = 0, Dark = 1 };

    static constexpr int kThickness = 11;
    static constexpr int kMinimumThumbLength = 25;
    static constexpr std::uint32_t kThumbColor = 0xFF444846u;

    // orientation: 0 horizontal, anything else vertical.
    ScrollBar(Frame& frame, Window* parent, const String& name, int orientation, int variant = Light);
    ~ScrollBar() override;

    int variant() const { return m_variant; }
    bool drawsTrack() const { return m_drawTrack; }
    std::uint32_t paletteColorValue() const { return m_paletteColor; }
    const std::shared_ptr<DIBits>& handleMiddleImage() const { return m_handle[1]; }

    void applyFixedDimensions();

    void draw(DrawContext& dc) override;
    void layoutLoaded() override;
    void colorsRefreshed() override;
    Rect decrementArrowRect() override;
    Rect incrementArrowRect() override;
    Rect trackRect() override;
    int minimumThumbLength() override { return kMinimumThumbLength; }

private:
    void drawTrack(DrawContext& dc, std::uint8_t alpha);
    void loadHandleImage(int index, const char* property);

    // Start, middle and end of the track and of the handle.
    std::shared_ptr<DIBits> m_track[3];
    std::shared_ptr<DIBits> m_handle[3];
    int m_variant = Light;
    std::uint32_t m_paletteColor = 0;
    bool m_drawTrack = false;
};

} // namespace UI::Tamsel
