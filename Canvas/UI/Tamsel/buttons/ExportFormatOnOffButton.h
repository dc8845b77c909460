#pragma once

#include "Canvas/UI/Widgets/buttons/OnOffButton.h"

#include <memory>

namespace UI::Tamsel {

// A two-state image button whose four images come from "Image Base Name"
// B: B + "_Off.png", "_On.png", "_Off_Pressed.png" and "_On_Pressed.png",
// centred in the button. Until a base name is set it draws nothing, not
// even its children; an empty name keeps the images. Alt + click does
// nothing.
//
// User-interface thread only.
class ExportFormatOnOffButton : public OnOffButton {
public:
    ExportFormatOnOffButton(Frame& frame, Window* parent, const String& name);
    ~ExportFormatOnOffButton() override;

    void reloadImages();

    std::shared_ptr<Image> currentImage() override;
    void draw(DrawContext& dc) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;

private:
    std::shared_ptr<Image> m_off;
    std::shared_ptr<Image> m_on;
    std::shared_ptr<Image> m_offPressed;
    std::shared_ptr<Image> m_onPressed;
};

} // namespace UI::Tamsel
