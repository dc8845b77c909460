#pragma once

#include "Canvas/UI/Tamsel/text/LabelStyle.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <cstdint>

namespace UI::Tamsel {

// The family's static text: a text window, 100 x 14 until its layout or
// owner places it, whose colour is the palette colour its "Style" names
// ("Normal", "Bright", "Blue") while "Use Color Styles" is on. Its style
// class "TamselLabel" follows "CanvasText". Enabled from the start (alpha
// 255, 102 while disabled); the keypad Enter key emits `pressed`, as a
// left-button press does.
//
// User-interface thread only.
class Label : public Text {
public:
    using Style = LabelStyle;

    static constexpr std::uint32_t kKeypadEnter = 4096;
    static constexpr std::uint8_t kDisabledAlpha = 102;

    Label(Frame& frame, Window* parent, const String& name, const String& text = String(""),
          std::int32_t style = LabelStyleNormal, bool fitToText = false);
    ~Label() override;

    bool usesColorStyles() const { return m_useColorStyles; }
    // Takes the palette colour of the "Style" property as the text's colour;
    // nothing while colour styles are off.
    void applyColorStyle();

    void enabledChanged(bool enabled) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;

private:
    void onUseColorStylesChanged();

    bool m_useColorStyles = true;
};

} // namespace UI::Tamsel
