#pragma once

#include "Canvas/UI/Widgets/buttons/PixmapButton.h"
#include "Canvas/UI/Widgets/common/ParamView.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimerClient.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace UI {

class Image;
class StretchableBits;

// The two-state image button bound to a bool parameter: a click flips the
// parameter, the button shows one of four images for (on, off) x (pressed,
// up) and a caption whose colour follows the value, Alt + click restores
// the parameter's default, and each change by the user announces
// "UndoPrefix: On" or "...: Off". The button keeps no state of its own: any
// change of the parameter (automation, undo, another view) repaints it.
//
// User-interface thread only.
class OnOffButton : public PixmapButton, public ParamView<bool>, public PulseOverlayTimerClient {
public:
    OnOffButton(Frame& frame, Window* parent, const String& name, Controller::BoolParam* param = nullptr);
    ~OnOffButton() override;

    // After setOn changed the parameter.
    Signal<> toggled;

    bool isOn() const;
    void setOn(bool on);
    // The timer whose pulse the button's pulse image follows (not owned;
    // null: none). While one is attached the button is its client exactly
    // while the parameter is on; it leaves the timer when it dies, and
    // forgets a timer that dies first.
    void setPulseTimer(PulseOverlayTimer* timer);
    PulseOverlayTimer* pulseTimer() const { return m_pulseTimer; }
    bool isPulseRegistered() const { return m_pulseRegistered; }
    // What pulses over the button while the parameter is on: the image at
    // its position, and while pressed the pressed image (when there is one)
    // at the pressed position. Without a pressed image the pulse never fades
    // below alpha 95.
    void setPulseImages(std::shared_ptr<Image> image, Point position, std::shared_ptr<Image> pressedImage,
                        Point pressedPosition);
    // Images rendered at the button's size (and again at every size it
    // takes) that replace the on, on-pressed, off and off-pressed images;
    // null leaves that state's image in use.
    void setStretchableImages(std::unique_ptr<StretchableBits> on, std::unique_ptr<StretchableBits> onPressed,
                              std::unique_ptr<StretchableBits> off,
                              std::unique_ptr<StretchableBits> offPressed);

    virtual void setCaptionColors(std::uint32_t on, std::uint32_t off);
    // One caption colour per state; an absent one draws in the window's
    // colour.
    void setCaptionColors(checked_value<std::uint32_t> on, checked_value<std::uint32_t> onPressed,
                          checked_value<std::uint32_t> off, checked_value<std::uint32_t> offPressed);
    virtual void onClicked();
    virtual void captionChanged() { invalidate(); }
    virtual void announceUndoText();

    void draw(DrawContext& dc) override;
    String accessibleValue() override;
    void geometryChanged() override;
    void setCaption(const String& caption) override;
    void pressedChanged(bool pressed) override;
    // Off overlay and offset first, then on.
    void setOverlayImages(std::shared_ptr<Image> off, std::shared_ptr<Image> on, Point offOffset,
                          Point onOffset) override;
    std::shared_ptr<Image> currentImage() override;
    std::shared_ptr<Image> overlayImage(Point& position) override;
    void valueChanged(bool value) override;
    void pulseChanged(int phase, std::uint8_t alpha) override { invalidate(); }

private:
    void altClickedSlot();
    // Joins the pulse timer while the parameter is on, leaves it while off.
    void updatePulseRegistration();
    void drawPulse(DrawContext& dc);
    // The stretchable image's rendering when there is one, else the image.
    static std::shared_ptr<Image> stretchedOr(const std::unique_ptr<StretchableBits>& stretchable,
                                              const std::shared_ptr<Image>& image);
    void loadImage(const char* property, std::shared_ptr<Image>& slot);
    void resizeToClickableArea();
    void captionColorOnChanged();
    void captionColorOffChanged();
    bool shownOn() const;

    std::shared_ptr<Image> m_onImage;
    std::shared_ptr<Image> m_onPressedImage;
    std::shared_ptr<Image> m_offImage;
    std::shared_ptr<Image> m_offPressedImage;
    std::shared_ptr<Image> m_onOverlay;
    std::shared_ptr<Image> m_offOverlay;
    std::shared_ptr<Image> m_disabledImage;
    std::shared_ptr<Image> m_disabledOffImage;
    std::shared_ptr<Image> m_pulseImage;
    std::shared_ptr<Image> m_pulsePressedImage;
    Point m_pulsePosition;
    Point m_pulsePressedPosition;
    Point m_onOverlayOffset;
    Point m_offOverlayOffset;
    // 1: the offset is the overlay's top-left corner; else added to the
    // centred position.
    int m_overlayPlacement = 0;
    std::unique_ptr<StretchableBits> m_stretchedOn;
    std::unique_ptr<StretchableBits> m_stretchedOnPressed;
    std::unique_ptr<StretchableBits> m_stretchedOff;
    std::unique_ptr<StretchableBits> m_stretchedOffPressed;
    bool m_toggleOnClick = true;
    checked_value<unsigned int> m_captionFont;
    checked_value<std::uint32_t> m_captionOn;
    checked_value<std::uint32_t> m_captionOnPressed;
    checked_value<std::uint32_t> m_captionOff;
    checked_value<std::uint32_t> m_captionOffPressed;
    Point m_captionOffset;
    checked_value<bool> m_altValue;
    PulseOverlayTimer* m_pulseTimer = nullptr;
    bool m_pulseRegistered = false;
};

} // namespace UI
