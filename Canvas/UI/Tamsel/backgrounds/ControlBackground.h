#pragma once

#include "Canvas/UI/Tamsel/pictures/NinePartImage.h"

#include <cstdint>

namespace UI::Tamsel {

// The rounded dark field behind the family's input controls, their
// bottom-most child, sized by them to cover themselves. With highlighting
// on, it shows the base name's "Highlight" set while the mouse is over it or
// while its owner marks it highlighted (the combo box while its list is
// open). Property: "Ruler Border Color" (stored and saved with layouts).
//
// User-interface thread only.
class ControlBackground : public NinePartImage {
public:
    static constexpr const char* kDefaultBase = "png/ControlBackground/ControlBackground";

    // highlightMode 1 turns highlighting on. 100 x 100 at (0, 0).
    ControlBackground(Frame& frame, Window* parent, const String& name, std::int32_t highlightMode);
    ~ControlBackground() override;

    const String& baseImage() const { return m_baseImage; }
    void setBaseImage(const String& base);
    void setHighlighted(bool highlighted);
    // Shows the set the state asks for; nothing without highlighting.
    void updateImage();

    void mouseEnter() override;
    void mouseLeave() override;

private:
    bool m_highlightEnabled;
    bool m_mouseOver = false;
    bool m_highlighted = false;
    String m_baseImage;
};

} // namespace UI::Tamsel
