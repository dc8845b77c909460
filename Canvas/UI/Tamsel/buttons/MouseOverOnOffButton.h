#pragma once

#include "Canvas/UI/Widgets/buttons/OnOffButton.h"

#include <cstdint>
#include <memory>

namespace UI {
class MultiText;
class Text;
} // namespace UI

namespace UI::Tamsel {

// The family's two-state button drawn from six images: off and on, each
// plain, under the pointer and held down. Clicking toggles the bound bool
// parameter as the on/off button does; this class chooses and places the
// image and colours two caption children ("Title Text", "Subtitle Text") by
// state and mouse-over. "Image Base Name" B sets all six images at once:
// B + "Off.png", "OffHover.png", "On.png", "OnHover.png", "OffClick.png" and
// "OnClick.png". With no image for the present state nothing is drawn, not
// even the children.
//
// User-interface thread only.
class MouseOverOnOffButton : public OnOffButton {
public:
    MouseOverOnOffButton(Frame& frame, Window* parent, const String& name, const String& offImage = String(),
                         const String& offHoverImage = String(), const String& onImage = String(),
                         const String& onHoverImage = String(), const String& offClickImage = String(),
                         const String& onClickImage = String(), Controller::BoolParam* param = nullptr,
                         std::int32_t centerHorizontally = 0);
    ~MouseOverOnOffButton() override;

    Text* titleText = nullptr;
    MultiText* subtitleText = nullptr;
    std::uint32_t normalOffColor = 0;
    std::uint32_t highlightedOffColor = 0;
    std::uint32_t normalOnColor = 0;
    std::uint32_t highlightedOnColor = 0;
    bool mouseOver = false;
    std::shared_ptr<Image> offImage;
    std::shared_ptr<Image> offHoverImage;
    std::shared_ptr<Image> onImage;
    std::shared_ptr<Image> onHoverImage;
    std::shared_ptr<Image> offClickImage;
    std::shared_ptr<Image> onClickImage;
    std::int32_t centerHorizontally = 0;

    void updateTextColors();

    std::shared_ptr<Image> currentImage() override;
    void draw(DrawContext& dc) override;
    void colorsRefreshed() override;
    void mouseEnter() override;
    void mouseLeave() override;
    std::uint8_t disabledAlpha() override { return 119; }
    void valueChanged(bool value) override;

private:
    void onImageBaseNameChanged();
    void onTitleChanged();
};

// A small link arrow drawn from images only: 20 x 8, its size locked.
//
// User-interface thread only.
class LinkButton : public MouseOverOnOffButton {
public:
    LinkButton(Frame& frame, Window* parent, const String& name, Controller::BoolParam* param = nullptr);
    ~LinkButton() override;
};

// A disclosure toggle with its caption to the right of the icon; 25 high,
// the height locked.
//
// User-interface thread only.
class MoreOnOffButton : public MouseOverOnOffButton {
public:
    MoreOnOffButton(Frame& frame, Window* parent, const String& name, const String& caption = String(""),
                    Controller::BoolParam* param = nullptr);
    ~MoreOnOffButton() override;

    Text* label = nullptr;

    // Puts the label 3 pixels right of the current image, 5 from the top.
    void layoutLabel();

    void draw(DrawContext& dc) override;
    void mouseEnter() override;
    void mouseLeave() override;
};

} // namespace UI::Tamsel
