#pragma once

#include "Canvas/UI/Widgets/buttons/PushButton.h"

#include <cstdint>
#include <memory>

namespace UI {
class StretchableBits;
}

namespace UI::Tamsel {

// The family's compact push button: a grey, square-cornered nine-slice face
// stretched to the whole button, the caption in the canvas's font 2 and the
// palette's "ButtonTextColor". Disabled it draws at alpha 119.
//
// User-interface thread only.
class SmallPushButton : public UI::PushButton {
public:
    SmallPushButton(Frame& frame, Window* parent, const String& name, const String& caption = String(""));
    ~SmallPushButton() override;

    std::unique_ptr<StretchableBits> unpressedFace;
    std::unique_ptr<StretchableBits> pressedFace;

    // A face of the small buttons, 2-pixel margins all round.
    static std::unique_ptr<StretchableBits> makeFace(const char* imageName);
    // Stretches `face` (none: nothing) over `window` and draws it at the
    // window's own alpha. A window below 4 x 4 keeps the last rendering.
    static void drawFace(DrawContext& dc, StretchableBits* face, Window& window);
    // The own alpha of an enabled (255) or disabled (119) small button.
    static std::uint8_t alphaWhenEnabled(bool enabled) { return enabled ? 255 : 119; }

    void draw(DrawContext& dc) override;
    void enabledChanged(bool enabled) override;
    void colorsRefreshed() override;
};

} // namespace UI::Tamsel
