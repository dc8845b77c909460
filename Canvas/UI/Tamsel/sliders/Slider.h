#pragma once

#include "Canvas/UI/OwnedPart.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include "kvbase/util/Signal.h"

#include <cstdint>
#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

class SliderReadoutText;

// The family's slider: the standard slider's position model, drags, keys
// and value editor, drawn from images in two styles (0: a background strip
// with a groove line and a handle; 1: a track image with a fill bar or
// coloured segments and an inner handle), with an optional readout and a
// units label beside it. Type 0 standard, 1 fat, 2 popover, 3 bare.
//
// The readout and the units label live beside the slider (beside its group
// when its parent is a family slider group), so the slider's own drawing
// never covers them; the slider owns and deletes both.
//
// User-interface thread only.
class Slider : public UI::Slider {
public:
    enum Type : std::int32_t { Standard = 0, Fat = 1, Popover = 2, Bare = 3 };

    Slider(Frame& frame, Window* parent, const String& name, int orientation, std::int32_t sliderType,
           bool noReadout);
    ~Slider() override;

    Signal<> readoutPressed;
    Signal<const Point&, unsigned int> readoutRightPressed;

    // Greys the slider (its group's enabled state).
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isHovered() const { return m_hovered; }
    void showUnitsLabel(bool show);
    void setUnitsText(const String& text);

    // The handle's top-left at a position; absent in draw style 0 with an
    // empty track.
    checked_value<Point> handleOrigin(unsigned int position);
    checked_value<Point> handleCentre(unsigned int position);
    // 0 x 0 without a handle picture.
    Size handleSize() const;

    std::int32_t sliderType() const { return m_sliderType; }
    std::uint32_t drawStyle() const { return m_drawStyle; }
    bool hasReadout() const { return m_hasReadout; }
    Window* background() const { return m_background; }
    SliderReadoutText* readoutWindow() const;
    Text* unitsLabel() const { return m_unitsLabel.get(); }
    unsigned int sliderHeight() const { return m_sliderHeight; }
    unsigned int sliderWidth() const { return m_sliderWidth; }
    std::uint32_t fillColor() const { return m_fillColor; }
    std::uint32_t alternateFillColor() const { return m_alternateFillColor; }
    const std::shared_ptr<DIBits>& handleImage() const { return m_handleImage; }
    const std::shared_ptr<DIBits>& innerHandleImage() const { return m_innerHandleImage; }

    // Set by the owning slider group at each of its layouts.
    int unitsLabelXGap = 0;
    int unitsLabelYGap = 0;

    // Called once per clip region in draw style 0, between the background
    // and the groove.
    virtual void drawGrooveDecorations(DrawContext& dc) {}

    void updateRange() override;
    void orientationChanged(int orientation) override;
    std::pair<int, int> thumbExtents() override;
    Rect horizontalReadoutBox() override;
    Rect verticalReadoutBox() override;
    void inlineEditPlacement(int& width, Point& centre) override;
    int positionFromPoint(Point point, bool clamp) override;
    void layoutVerticalReadout() override;
    void layoutHorizontalReadout() override;
    void layoutReadout() override;

    void layoutLoaded() override;
    void draw(DrawContext& dc) override;
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorsRefreshed() override;
    void mouseEnter() override;
    void mouseLeave() override;

protected:
    // Whether the slider is being dragged or (with no drag anywhere)
    // hovered: the look of the inner handle and the fill.
    bool showsFocusedLook() const;

private:
    void registerProperties();
    void finishReadout();
    void applyDrawStyle();
    void reloadOverlayImage(const char* property, std::shared_ptr<DIBits>& image);
    void reloadOverlayImages();
    void loadHandleImage();
    // Converts a point of the slider into the readout's parent.
    Point intoReadoutParent(Point local) const;
    int readoutWidthOr35() const;
    void onReadoutPressed();
    void drawStandard(DrawContext& dc, Point origin);
    void drawVarnel(DrawContext& dc, Point origin);
    void drawGroove(DrawContext& dc, Point from, Point to);

    std::int32_t m_sliderType;
    bool m_hasReadout;
    bool m_active = true;
    bool m_hovered = false;
    Window* m_background = nullptr;
    OwnedPart<Text> m_unitsLabel;
    std::shared_ptr<DIBits> m_handleImage;
    std::shared_ptr<DIBits> m_trackImage;
    std::shared_ptr<DIBits> m_innerHandleImage;
    std::shared_ptr<DIBits> m_focusedHandleImage;
    std::shared_ptr<DIBits> m_disabledHandleImage;
    std::uint32_t m_drawStyle = 0;
    unsigned int m_sliderHeight = 15;
    unsigned int m_sliderWidth = 15;
    int m_trackXOffset = 6;
    int m_trackYOffset = -4;
    int m_readoutXOffset = 10;
    int m_readoutYOffset = 5;
    bool m_controversialMode = false;
    bool m_verticalReadoutTracksPosition = false;
    bool m_drawTrackFill = true;
    bool m_drawMainHandle = true;
    std::uint32_t m_backgroundColor = 0x00141616u;
    std::uint32_t m_fillColor = 0x00A9B6AFu;
    std::uint32_t m_alternateFillColor = 0x00767F7Au;
};

} // namespace UI::Tamsel
