#pragma once

#include "Canvas/UI/Widgets/buttons/PixmapButton.h"

namespace UI::Tamsel {

// One of the two small arrow buttons at the right of a family combo box in
// its SpinButtons style. Its only picture is the arrow ("Up Image" or
// "Down Image"), tinted once in "Normal Color" and once in "Highlighted
// Color" when the button is made and shown centred, in the pressed colour
// while pressed. 15 x 10, locked. A double click counts as two presses, so
// quick clicks step twice. An arrow the archive lacks leaves the button
// without a picture.
//
// User-interface thread only.
class ComboBoxSpinButton : public PixmapButton {
public:
    static constexpr std::uint32_t kNormalColor = 0xFF363636u;
    static constexpr std::uint32_t kHighlightedColor = 0xFFFFFFFFu;

    ComboBoxSpinButton(Frame& frame, Window* parent, const String& name, bool down);
    ~ComboBoxSpinButton() override;

    bool leftDoubleClick(Point point, std::uint32_t flags) override;
};

} // namespace UI::Tamsel
