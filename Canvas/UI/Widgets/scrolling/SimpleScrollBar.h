#pragma once

#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"

#include <array>
#include <memory>

namespace UI {

class Image;

// The plain concrete scroll bar. Style 0 composes the bar from eight
// archive images per orientation (arrows, track and thumb caps and fills);
// style 1 draws a flat rounded trough and thumb in the palette's
// "SliderColor" and "SliderHandleColor" and has no arrows; any other style
// draws nothing and has no geometry. The bar's thickness is fixed by its
// style (and locked). All scrolling behaviour is ScrollBar's.
//
// User-interface thread only.
class SimpleScrollBar : public ScrollBar {
public:
    enum Style : int { Images = 0, Flat = 1 };

    SimpleScrollBar(Frame& frame, Window* parent, const String& name, int orientation, int style);
    ~SimpleScrollBar() override;

    int style() const { return m_style; }

    void draw(DrawContext& dc) override;
    Rect decrementArrowRect() override;
    Rect incrementArrowRect() override;
    Rect trackRect() override;
    int minimumThumbLength() override;

private:
    enum Part {
        DecrementArrow,
        IncrementArrow,
        TrackStart,
        TrackEnd,
        TrackFill,
        ThumbStart,
        ThumbEnd,
        ThumbFill,
        PartCount
    };

    // An image's size, 0 for a missing one.
    int imageWidth(Part part) const;
    int imageHeight(Part part) const;
    void drawImage(DrawContext& dc, Part part, int x, int y, std::uint8_t alpha) const;
    void drawImages(DrawContext& dc);
    // A start cap, the fill repeated pixel by pixel along the axis (at
    // `across` on the other axis) and an end cap over the rectangle.
    void drawStrip(DrawContext& dc, Part start, const Rect& r, int across, std::uint8_t alpha) const;
    void drawFlat(DrawContext& dc);

    std::array<std::shared_ptr<Image>, PartCount> m_images;
    int m_style = Flat;
};

} // namespace UI
