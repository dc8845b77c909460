#pragma once

#include "Canvas/UI/Widgets/buttons/MouseOverPixmapButton.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI::Tamsel {

// The family's icon button: a mouse-over pixmap button whose four state
// images come from one "Style" ("HelpSolid", "Close", "Presets", ...), each
// style naming a base B that gives "<B>Normal.png", "<B>Pressed.png",
// "<B>MouseOverNormal.png" and "<B>MouseOverPressed.png". The tab styles
// tint one image with palette colours; "Override" leaves the images as they
// are, for images set by hand. A custom image set given to the constructor
// wins over the style.
//
// User-interface thread only.
class MouseOverButton : public MouseOverPixmapButton {
public:
    enum Style : std::int32_t {
        HelpSolid = 0,
        HelpHover = 1,
        WrenchSolid = 2,
        WrenchHover = 3,
        Close = 4,
        CloseLight = 5,
        DropDownLight = 6,
        DropDownDark = 7,
        BatchAdd = 8,
        BatchRemove = 9,
        BatchCancel = 10,
        ShuttleHelp = 11,
        ShuttleTrash = 12,
        PaperAirplane = 13,
        ShuttleDownArrow = 14,
        TabCollapse = 15,
        TabExpand = 16,
        Override = 17,
        Presets = 18,
        History = 19,
    };

    // One image for all four states, with an optional colour overlay each.
    struct CustomImages {
        String image;
        checked_value<std::uint32_t> pressedWithoutMouseOverColor;
        checked_value<std::uint32_t> pressedWithMouseOverColor;
        checked_value<std::uint32_t> notPressedWithoutMouseOverColor;
        checked_value<std::uint32_t> notPressedWithMouseOverColor;
        bool valid = false;
    };

    MouseOverButton(Frame& frame, Window* parent, const String& name, Style style = HelpSolid);
    MouseOverButton(Frame& frame, Window* parent, const String& name, Style style,
                    const CustomImages& custom);
    ~MouseOverButton() override;

    void onStyleChanged();
    void applyImages(const CustomImages& custom);

private:
    void applyCustomImages(const CustomImages& custom);
};

} // namespace UI::Tamsel
