#pragma once

#include "Canvas/UI/Widgets/buttons/Button.h"

#include <cstdint>
#include <memory>

namespace UI {

class DIBits;
class Image;

// A button drawn from images: "NormalImage", "PressedImage" and
// "DisabledImage" (archive names set by layouts, the style sheet or code),
// plus an optional overlay per press state that derived classes place
// centred with an offset (an arrow, an icon). Pressing, modes and signals
// are the button's.
//
// With autoSize on (the default) each image change fits the button to the
// image; a picture the archive lacks has no size, so the button becomes
// empty and draws nothing.
//
// User-interface thread only.
class PixmapButton : public Button {
public:
    PixmapButton(Frame& frame, Window* parent, const String& name);
    ~PixmapButton() override;

    std::shared_ptr<Image> normalImage;
    std::shared_ptr<Image> pressedImage;
    std::shared_ptr<Image> disabledImage;
    std::shared_ptr<Image> unpressedOverlay;
    std::shared_ptr<Image> pressedOverlay;
    Point unpressedOverlayOffset;
    Point pressedOverlayOffset;
    bool autoSize = true;
    // While pressed the overlay sits one pixel lower.
    bool shiftOverlayWhenPressed = true;

    void draw(DrawContext& dc) override;
    void scaleChanged() override { invalidate(); }
    std::uint8_t disabledAlpha() override { return 135; }

    // Wraps each bitmap (null stays null) in an image and sets the overlays.
    virtual void setOverlayBitmaps(const std::shared_ptr<DIBits>& unpressed,
                                   const std::shared_ptr<DIBits>& pressed, Point unpressedOffset,
                                   Point pressedOffset);
    virtual void setOverlayImages(std::shared_ptr<Image> unpressed, std::shared_ptr<Image> pressed,
                                  Point unpressedOffset, Point pressedOffset);
    // The disabled image while disabled (when there is one), else the
    // pressed or normal image.
    virtual std::shared_ptr<Image> currentImage();
    // The overlay for the press state and where it goes; `position` is left
    // alone when there is none.
    virtual std::shared_ptr<Image> overlayImage(Point& position);
    virtual std::uint8_t imageAlpha() { return drawAlpha(); }
    virtual std::uint8_t overlayAlpha() { return drawAlpha(); }

private:
    void onNormalImageChanged();
    void onPressedImageChanged();
    void onDisabledImageChanged();
    void loadImage(const char* property, std::shared_ptr<Image>& slot);
};

} // namespace UI
