#pragma once

#include "Canvas/UI/Widgets/buttons/PushButton.h"

#include <cstdint>

namespace UI::Tamsel {

class ButtonBackground;

// The family's push button: the standard push button's behaviour over a
// stretchable face (a ButtonBackground child, the first child so drawn
// beneath the rest) that shows the unpressed or pressed strip, with the
// caption centred on top. "Style" chooses "Dark" or "Light" (25 high, drawn
// alike) or "Popover" (18 high, on the popover strips). A pressed caption or
// picture dims to pressedAlpha; a disabled button fades to 102 as a whole.
//
// User-interface thread only.
class PushButton : public UI::PushButton {
public:
    enum Style : std::int32_t { Dark = 0, Light = 1, Popover = 2 };

    PushButton(Frame& frame, Window* parent, const String& name, const String& caption = String(""),
               Style style = Light, std::uint32_t cornerStyle = 0);
    ~PushButton() override;

    ButtonBackground* background = nullptr;
    std::uint32_t normalAlpha = 255;
    std::uint32_t pressedAlpha = 153;
    std::uint32_t disabledStateAlpha = 102;
    Style style = Light;

    void draw(DrawContext& dc) override;
    void drawCaption(DrawContext& dc) override;
    void drawIcon(DrawContext& dc) override;
    String accessibleValue() override;
    void geometryChanged() override;
    void colorsRefreshed() override;
    std::uint8_t disabledAlpha() override { return std::uint8_t(disabledStateAlpha); }
    void pressedChanged(bool pressed) override;
    // The Enter key's pressed look shows on the face too.
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t modifiers) override;

private:
    void styleChanged();
    // The window's alpha scaled by a state alpha.
    std::uint8_t stateAlpha(std::uint32_t alpha) const;
};

} // namespace UI::Tamsel
